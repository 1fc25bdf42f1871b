#include "orlumo_ai/contract.hpp"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstdio>
#include <string>

#include "base/json.hpp"
#include "base/testing/expected.hpp"
#include "orlumo_ai/contract_files.hpp"
#include "orlumo_ai/prompt.hpp"

namespace orlumo_ai::contract {
namespace {

using base::testing::HoldsError;
using base::testing::HoldsValue;

std::string sha256_hex(std::string_view s) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(s.data()), s.size(), d);
  std::string out;
  char b[3];
  for (unsigned char c : d) {
    std::snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out;
}

std::string prompts_text() { return std::string(embedded::find("ai-prompts.json")->bytes); }

// The compiled-in contract with one edit applied.
std::string edited(const std::function<void(base::json::Value&)>& edit) {
  base::json::Value v = *base::json::parse(prompts_text());
  edit(v);
  return v.dump();
}

TEST(Contract, ReadsEveryKey) {
  const Prompts& p = PROMPTS();
  EXPECT_EQ(
      p.builder_user.focused,
      "Analyze the following guide, focusing on step numbers (1-based): {stepNumbers}.\n\n{guideContext}");
  EXPECT_EQ(p.builder_user.step_number_separator, ", ");
  EXPECT_EQ(p.draft_polish.system, "{improveStepsSystem}\n\n{rules}");
  EXPECT_EQ(p.draft_polish.context.lines,
            (std::vector<std::string>{"# Screen recording", "Guide type: {guideKind}", ""}));
  EXPECT_EQ(p.draft_polish.context.step, "## Step {number}: {title} [{stepType}]\n{description}");
  EXPECT_EQ(p.draft_polish.context.guide_kind, "SLIDESHOW");
  EXPECT_EQ(p.draft_polish.context.step_type, "STANDARD");
  EXPECT_EQ(p.json_suffix, "\n\nRespond with valid JSON only. No markdown code fences.");
  EXPECT_EQ(p.answer.targeted_actions, (std::vector<std::string>{"update", "retype"}));

  // Shapes are ordered by field name; "$comment" is no field.
  std::vector<std::string> names;
  for (const auto& [name, field] : p.answer.suggestion) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"action", "confidence", "id", "insertAfterIndex", "preview",
                                             "rationale", "targetStepIndex"}));
  const Field& action = p.answer.suggestion.at("action");
  EXPECT_TRUE(action.required);
  EXPECT_EQ(action.one_of, (std::vector<std::string>{"insert", "update", "retype"}));
  const Field& target = p.answer.suggestion.at("targetStepIndex");
  EXPECT_EQ(target.type, Kind::integer);
  EXPECT_TRUE(target.nullable);
  EXPECT_FALSE(target.required);
  EXPECT_EQ(target.minimum, 1);
  EXPECT_EQ(p.answer.suggestion.at("insertAfterIndex").minimum, 0);
  EXPECT_EQ(p.answer.suggestion.at("id").min_length, 1u);
  EXPECT_EQ(p.answer.suggestion.at("preview").shape, "preview");
  EXPECT_EQ(p.answer.preview.size(), 4u);
  EXPECT_EQ(p.answer.preview.at("decisionOptions").type, Kind::array);
  EXPECT_EQ(p.answer.preview.at("decisionOptions").items, "decisionOption");
  EXPECT_EQ(p.answer.decision_option.size(), 3u);
  EXPECT_FALSE(p.answer.decision_option.at("position").nullable);
  EXPECT_EQ(p.answer.named("decisionOption"), &p.answer.decision_option);
  EXPECT_EQ(p.answer.named("steps"), nullptr);
}

TEST(Contract, TextsAreExact) {
  const Prompts& p = PROMPTS();
  EXPECT_EQ(p.improve_steps_system.size(), 3974u);
  EXPECT_EQ(sha256_hex(p.improve_steps_system),
            "8ec9a470efd4bcef42ce6c4dc43c984df8f10655804c01a0edcaca5f064dab3b");
  EXPECT_EQ(p.draft_polish.rules.size(), 726u);
  EXPECT_EQ(sha256_hex(p.draft_polish.rules),
            "68ac0fe6c133d3be8b02c228025d6d0f5690ae13db5cbdd1c204bb99b8befb00");
  for (const char* s : {"\u2014", "\u2022", "\U0001F4A1", "\u26A0\uFE0F"})
    EXPECT_NE(p.improve_steps_system.find(s), std::string::npos) << s;

  std::string system = prompt::fill(p.draft_polish.system, {{"improveStepsSystem", p.improve_steps_system},
                                                            {"rules", p.draft_polish.rules}});
  EXPECT_EQ(system.size(), 4702u);
  EXPECT_EQ(system, p.improve_steps_system + "\n\n" + p.draft_polish.rules);
}

TEST(Contract, ReadsTheCaps) {
  const Caps& c = CAPS();
  EXPECT_EQ(c.steps, 500u);
  EXPECT_EQ(c.title, 120u);
  EXPECT_EQ(c.description, 2000u);
}

TEST(Contract, RefusesBrokenPrompts) {
  using base::json::Value;
  struct Case {
    const char* meaning;
    std::string text;
    bool parses;
  };
  const std::vector<Case> cases = {
      {"the compiled-in text", prompts_text(), true},
      {"a field rule of type number",
       edited([](Value& v) { v["answer"]["preview"]["title"]["type"] = "number"; }), false},
      {"a field rule without a type", edited([](Value& v) { v["answer"]["preview"]["title"].erase("type"); }),
       false},
      {"a missing key", edited([](Value& v) { v["draftPolish"]["context"].erase("guideKind"); }), false},
      {"a missing shape", edited([](Value& v) { v["answer"].erase("decisionOption"); }), false},
      {"a wrong type", edited([](Value& v) { v["jsonSuffix"] = 3; }), false},
      {"a fractional minimum", edited([](Value& v) { v["answer"]["suggestion"]["id"]["minimum"] = 1.5; }),
       false},
      {"stepTypes is not read", edited([](Value& v) { v["answer"].erase("stepTypes"); }), true},
      {"unknown keys are skipped", edited([](Value& v) {
         v["extra"] = {1, 2};
       }),
       true},
      {"text after the value", prompts_text() + " x", false},
      {"not JSON", "{", false},
  };
  for (const Case& c : cases) {
    if (c.parses) {
      EXPECT_THAT(parse_prompts(c.text), HoldsValue()) << c.meaning;
    } else {
      EXPECT_THAT(parse_prompts(c.text), HoldsError(::testing::_)) << c.meaning;
    }
  }

  // A repeated key: the last one wins.
  auto p =
      parse_prompts(R"({"improveStepsSystem": "a", "improveStepsSystem": "b",)" + prompts_text().substr(1));
  ASSERT_THAT(p, HoldsValue());
  EXPECT_NE(p->improve_steps_system, "a");
}

TEST(Contract, FieldRuleDefaults) {
  auto p = parse_prompts(edited([](base::json::Value& v) {
    v["answer"]["decisionOption"]["bare"] = {{"type", "string"}};
  }));
  ASSERT_THAT(p, HoldsValue());
  const Field& f = p->answer.decision_option.at("bare");
  EXPECT_FALSE(f.required);
  EXPECT_FALSE(f.nullable);
  EXPECT_FALSE(f.min_length || f.minimum || f.one_of || f.shape || f.items);
}

TEST(Contract, RefusesBrokenCaps) {
  auto with = [](std::string steps) {
    return R"({"endpoints": {"polishSteps": {"request": {"fields": {"steps": )" + steps + "}}}}}";
  };
  struct Case {
    const char* meaning;
    std::string text;
    std::optional<CapsFailure> failure;
  };
  const std::vector<Case> cases = {
      {"all three", with(R"({"maxItems": 5, "caps": {"title": 6, "description": 7}})"), std::nullopt},
      {"a missing cap", with(R"({"maxItems": 5, "caps": {"title": 6}})"), CapsFailure::no_cap},
      {"a negative cap", with(R"({"maxItems": -5, "caps": {"title": 6, "description": 7}})"),
       CapsFailure::no_cap},
      {"a fractional cap", with(R"({"maxItems": 5.5, "caps": {"title": 6, "description": 7}})"),
       CapsFailure::no_cap},
      {"a string cap", with(R"({"maxItems": "5", "caps": {"title": 6, "description": 7}})"),
       CapsFailure::no_cap},
      {"caps as a list", with(R"({"maxItems": 5, "caps": [6, 7]})"), CapsFailure::no_cap},
      {"not JSON", "{\"endpoints\": ", CapsFailure::not_json},
  };
  for (const Case& c : cases) {
    auto caps = parse_caps(c.text);
    if (!c.failure) {
      ASSERT_THAT(caps, HoldsValue()) << c.meaning;
      EXPECT_EQ(caps->steps, 5u);
      EXPECT_EQ(caps->description, 7u);
    } else {
      EXPECT_THAT(caps, HoldsError(::testing::Field(&CapsError::failure, *c.failure))) << c.meaning;
    }
  }
}

TEST(ContractDeathTest, StopsWithTheFixedMessages) {
  EXPECT_DEATH(prompts_or_stop("{}"),
               "^ai-prompts\\.json reads as the contract: missing field `improveStepsSystem`");
  EXPECT_DEATH(caps_or_stop("[1,"), "^capture-api\\.json reads as JSON: ");
  EXPECT_DEATH(caps_or_stop("{}"),
               "^capture-api\\.json names this cap: /endpoints/polishSteps/request/fields/steps/maxItems");
}

}  // namespace
}  // namespace orlumo_ai::contract
