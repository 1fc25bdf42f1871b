#include "orlumo_ai/answer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/testing/expected.hpp"

namespace orlumo_ai::answer {
namespace {

using base::testing::HoldsErrorCode;
using base::testing::HoldsValue;
using prompt::StepText;

TEST(Answer, ExtractsTheObject) {
  struct Case {
    const char* meaning;
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"json fence", "```json\n{\"a\": 1}\n```", "{\"a\": 1}"},
      {"bare fence", "```\n{\"a\": 1}\n```", "{\"a\": 1}"},
      {"capital JSON loses only the backquotes", "```JSON\n{\"a\": 1}\n```", "{\"a\": 1}"},
      {"prose around the object", "Here it is: {\"a\": {\"b\": 2}} Hope it helps.", "{\"a\": {\"b\": 2}}"},
      {"braces inside strings", "{\"t\": \"a } and { b\"} tail", "{\"t\": \"a } and { b\"}"},
      {"escaped quotes inside strings", "{\"t\": \"say \\\"}\\\" now\"} x", "{\"t\": \"say \\\"}\\\" now\"}"},
      {"an unclosed object runs to the end", "x {\"a\": {\"b\": 1}", "{\"a\": {\"b\": 1}"},
      {"no brace: the trimmed text", "\uFEFF ```json [1] ``` ", "[1]"},
      {"a closing fence alone", "{\"a\": 1}```", "{\"a\": 1}"},
      {"shorter than a fence", "``", "``"},
  };
  for (const Case& c : cases) EXPECT_EQ(extract_json(c.in), c.out) << c.meaning;
  std::string_view s = "  {\"a\": 1}  ";
  EXPECT_EQ(extract_json(s).data(), s.data() + 2);
}

TEST(Answer, RepairsLineBreaksInStrings) {
  struct Case {
    const char* meaning;
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"raw tab, LF and CR in a string", "{\"b\": \"a\tb\nc\rd\"}", "{\"b\": \"a\\tb\\nc\\rd\"}"},
      {"breaks outside strings stay", "{\n\"b\":\t1\r\n}", "{\n\"b\":\t1\r\n}"},
      {"a raw break after a backslash stays", "{\"b\": \"a\\\nb\"}", "{\"b\": \"a\\\nb\"}"},
      {"an escaped quote keeps the string open", "{\"b\": \"a\\\"\nb\"}", "{\"b\": \"a\\\"\\nb\"}"},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize_json_string_newlines(c.in), c.out) << c.meaning;
}

TEST(Answer, MatchesShapes) {
  const auto& answer = contract::PROMPTS().answer;
  auto preview = [](std::string extra) {
    return base::json::parse(R"({"title": "t", "body": "b", "stepType": "S")" + extra + "}").value();
  };
  auto option = [](std::string value) {
    return base::json::parse(R"({"label": "l", "position": )" + value + "}").value();
  };
  struct Case {
    const char* meaning;
    base::json::Value object;
    const contract::Shape* shape;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"a full preview", preview(""), &answer.preview, true},
      {"an unknown key", preview(R"(, "notes": "x")"), &answer.preview, false},
      {"an empty array", preview(R"(, "decisionOptions": [])"), &answer.preview, true},
      {"an array of good elements", preview(R"(, "decisionOptions": [{"label": "a"}])"), &answer.preview,
       true},
      {"an array element breaks its shape", preview(R"(, "decisionOptions": [{"label": ""}])"),
       &answer.preview, false},
      {"an array element that is no object", preview(R"(, "decisionOptions": [1])"), &answer.preview, false},
      {"null for a field that is not nullable", preview(R"(, "decisionOptions": null)"), &answer.preview,
       false},
      {"null for a nullable field",
       base::json::parse(R"({"label": "l", "targetStepPosition": null})").value(), &answer.decision_option,
       true},
      {"a missing required field", base::json::parse(R"({"title": "t", "body": "b"})").value(),
       &answer.preview, false},
      {"an emoji counts 2 for minLength", base::json::parse(R"({"label": "\ud83d\ude00"})").value(),
       &answer.decision_option, true},
      {"2.0 is an integer", option("2.0"), &answer.decision_option, true},
      {"1e2 is an integer", option("1e2"), &answer.decision_option, true},
      {"2.5 is not", option("2.5"), &answer.decision_option, false},
      {"2^53 - 1", option("9007199254740991"), &answer.decision_option, true},
      {"2^53", option("9007199254740992"), &answer.decision_option, false},
      {"a huge literal held as a double", option("1e300"), &answer.decision_option, false},
      {"an integer of 20 digits", option("100000000000000000000"), &answer.decision_option, false},
      {"below the minimum", option("0"), &answer.decision_option, false},
      {"a boolean for an integer", option("true"), &answer.decision_option, false},
      {"a boolean for a string", base::json::parse(R"({"label": true})").value(), &answer.decision_option,
       false},
      {"a boolean for an array", preview(R"(, "decisionOptions": false)"), &answer.preview, false},
      {"a string for an integer", option("\"2\""), &answer.decision_option, false},
  };
  for (const Case& c : cases) EXPECT_EQ(matches_object(c.object, *c.shape, answer), c.matches) << c.meaning;

  // Against the suggestion shape: letter case, emptiness, an object field and a boolean for it.
  auto suggestion = [](std::string confidence, std::string rationale, std::string preview) {
    return base::json::parse(R"({"action": "update", "targetStepIndex": 1, "confidence": )" + confidence +
                             R"(, "rationale": )" + rationale + R"(, "preview": )" + preview + "}")
        .value();
  };
  const std::string good = R"({"title": "t", "body": "b", "stepType": "S"})";
  EXPECT_TRUE(matches_object(suggestion("\"high\"", "\"r\"", good), answer.suggestion, answer));
  EXPECT_FALSE(matches_object(suggestion("\"High\"", "\"r\"", good), answer.suggestion, answer));
  EXPECT_FALSE(matches_object(suggestion("\"high\"", "\"\"", good), answer.suggestion, answer));
  EXPECT_FALSE(matches_object(suggestion("\"high\"", "\"r\"", "true"), answer.suggestion, answer));
  EXPECT_FALSE(matches_object(suggestion("\"high\"", "\"r\"", R"({"title": "t", "body": "b"})"),
                              answer.suggestion, answer));
}

std::string update(std::string target, std::string title, std::string body = "New body.",
                   std::string action = "update") {
  return R"({"action": ")" + action + R"(", "targetStepIndex": )" + target +
         R"(, "insertAfterIndex": null,)" + R"( "preview": {"title": ")" + title + R"(", "body": ")" + body +
         R"(", "stepType": "STANDARD"}, "rationale": "r", "confidence": "high"})";
}
std::string answer_of(std::vector<std::string> items) {
  std::string s = R"({"suggestions": [)";
  for (std::size_t i = 0; i < items.size(); ++i) s += (i ? ", " : "") + items[i];
  return s + "]}";
}

TEST(Answer, Suggestions) {
  const std::vector<StepText> sent = {
      {"Click Save", "Saves the file."}, {"Type a name", ""}, {"Open menu", "Opens it."}, {"Quit", ""}};
  const std::string insert =
      R"({"action": "insert", "targetStepIndex": null, "insertAfterIndex": 1, "preview": {"title": "T",)"
      R"( "body": "B", "stepType": "TIP"}, "rationale": "r", "confidence": "low"})";
  const std::string long_title(130, 'x');
  const std::string emoji_title = std::string(119, 'y') + "\\ud83d\\ude00";
  struct Case {
    const char* meaning;
    std::string text;
    std::optional<std::vector<Suggestion>> kept;  // none: badAnswer
  };
  using V = std::vector<Suggestion>;
  const std::vector<Case> cases = {
      {"an empty list", R"({"suggestions": []})", V{}},
      {"only inserts", answer_of({insert}), V{}},
      {"in a json fence with prose",
       "Sure!\n```json\n" + answer_of({update("2", "Type your name")}) + "\n```",
       V{{"Type your name", "New body.", 1}}},
      {"a raw line break in a body is repaired", answer_of({update("1", "Save it", "Line one\nline two")}),
       V{{"Save it", "Line one line two", 0}}},
      {"Markdown becomes plain text", answer_of({update("3", "**Open** the `File` menu", "- Click *File*")}),
       V{{"Open the File menu", "Click File", 2}}},
      {"2.0 reads as step 2", answer_of({update("2.0", "Name it")}), V{{"Name it", "New body.", 1}}},
      {"an index past the sent steps is left out", answer_of({update("5", "X"), update("1", "Y")}),
       V{{"Y", "New body.", 0}}},
      {"the first for a step wins", answer_of({update("2", "First"), update("2", "Second")}),
       V{{"First", "New body.", 1}}},
      {"unless its title comes out empty", answer_of({update("2", "  "), update("2", "Second")}),
       V{{"Second", "New body.", 1}}},
      {"an unchanged step is dropped", answer_of({update("1", "Click Save", "Saves the file.")}), V{}},
      {"a changed description comes back", answer_of({update("1", "Click Save", "Saves it.")}),
       V{{"Click Save", "Saves it.", 0}}},
      {"a retype counts as an update", answer_of({update("4", "Quit now", "Ends the app.", "retype")}),
       V{{"Quit now", "Ends the app.", 3}}},
      {"a title is capped at 120", answer_of({update("1", long_title)}),
       V{{std::string(120, 'x'), "New body.", 0}}},
      {"the cap falls before an emoji", answer_of({update("1", emoji_title)}),
       V{{std::string(119, 'y'), "New body.", 0}}},
      {"order 4, 1, 3 comes back as 1, 3, 4",
       answer_of({update("4", "D"), update("1", "A"), update("3", "C")}),
       V{{"A", "New body.", 0}, {"C", "New body.", 2}, {"D", "New body.", 3}}},
      {"a repeated key: the last wins",
       R"({"suggestions": [{"action": "insert", "action": "update", "targetStepIndex": 1, "preview": {"title": "Z",)"
       R"( "body": "b", "stepType": "S"}, "rationale": "r", "confidence": "low"}]})",
       V{{"Z", "b", 0}}},
      {"only an array", "[1, 2]", std::nullopt},
      {"no suggestions key", R"({"ideas": []})", std::nullopt},
      {"suggestions as an object", R"({"suggestions": {}})", std::nullopt},
      {"an unclosed object", R"({"suggestions": [)", std::nullopt},
      {"not JSON at all", "I cannot help with that.", std::nullopt},
      {"an extra key", answer_of({R"({"notes": 1, )" + update("1", "A").substr(1)}), std::nullopt},
      {"confidence High",
       answer_of({update("1", "A").replace(update("1", "A").find("\"high\""), 6, "\"High\"")}), std::nullopt},
      {"target 0 on an update", answer_of({update("0", "A")}), std::nullopt},
      {"target 2.5", answer_of({update("2.5", "A")}), std::nullopt},
      {"target null on an update", answer_of({update("null", "A")}), std::nullopt},
      {"an insert without insertAfterIndex",
       answer_of({R"({"action": "insert", "preview": {"title": "T", "body": "B", "stepType": "TIP"},)"
                  R"( "rationale": "r", "confidence": "low"})"}),
       std::nullopt},
      {"one bad element spoils the good ones", answer_of({update("1", "A"), update("0", "B")}), std::nullopt},
      {"an element that is no object", answer_of({update("1", "A"), "3"}), std::nullopt},
      {"text after the object is passed over", answer_of({update("1", "A")}) + " and {more}",
       V{{"A", "New body.", 0}}},
  };
  for (const Case& c : cases) {
    auto got = suggestions(c.text, sent);
    if (c.kept) {
      EXPECT_THAT(got, HoldsValue(*c.kept)) << c.meaning;
    } else {
      EXPECT_THAT(got, HoldsErrorCode("badAnswer")) << c.meaning;
    }
  }
}

TEST(Answer, RefusalCodes) {
  const std::vector<std::pair<error::Refusal, std::string_view>> codes = {
      {error::Refusal::rate_limited, "rateLimited"},
      {error::Refusal::quota_exceeded, "quotaExceeded"},
      {error::Refusal::invalid_key, "invalidKey"},
      {error::Refusal::permission_denied, "permissionDenied"},
      {error::Refusal::timeout, "timeout"},
      {error::Refusal::content_filtered, "contentFiltered"},
      {error::Refusal::context_length_exceeded, "contextLengthExceeded"},
      {error::Refusal::unavailable, "unavailable"},
      {error::Refusal::network, "network"},
      {error::Refusal::not_found, "notFound"},
      {error::Refusal::bad_answer, "badAnswer"},
      {error::Refusal::not_set_up, "notSetUp"},
  };
  for (std::size_t i = 0; i < codes.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(codes[i].first), i);
    EXPECT_EQ(error::code(codes[i].first), codes[i].second);
  }
}

}  // namespace
}  // namespace orlumo_ai::answer
