#include "orlumo_ai/translate.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/json.hpp"
#include "orlumo_ai/testing/fake_transport.hpp"

namespace orlumo_ai::translate {
namespace {

using account::Account;
using account::Hosted;
using error::Refusal;

const Account ACCOUNT = Account::hosted(Hosted::openAi, "k", "m");

std::string openai_answer(std::string_view text) {
  base::json::Value v = {{"choices", base::json::Value::array({{{"message", {{"content", std::string(text)}}}}})}};
  return *base::json::write(v);
}

// The texts one request carried, read back from its user message.
base::json::Value texts_of(const transport::HttpRequest& sent) {
  auto user = base::json::parse(sent.body).value()["messages"][1]["content"].get<std::string>();
  return base::json::parse(user).value();
}

// An answer giving each key of `texts` the translation "T:" + key, inside a fence.
std::string echo(const base::json::Value& texts) {
  base::json::Value out = base::json::Value::object();
  for (auto& [key, value] : texts.items()) out[key] = "T:" + key;
  return openai_answer("```json\n" + *base::json::write(out) + "\n```");
}

TEST(Translate, TextsGoInChunksOf40WithProgressAfterEach) {
  std::vector<Phrase> phrases;
  for (int i = 0; i < 85; ++i) phrases.push_back({fmt::format("k{:02}", i), "text"});
  phrases.insert(phrases.begin() + 3, Phrase{"blank", " \n "});
  testing::FakeTransport fake;
  // The fake answers in order; each answer names the keys of its own chunk.
  for (int c = 0; c < 3; ++c) {
    base::json::Value keys = base::json::Value::object();
    for (int i = c * 40; i < std::min(85, c * 40 + 40); ++i) keys[fmt::format("k{:02}", i)] = "";
    fake.answer(200, echo(keys));
  }
  std::vector<std::pair<std::size_t, std::size_t>> events;
  auto got = translate(fake, ACCOUNT, phrases, {"German", true}, [&](auto d, auto t) { events.emplace_back(d, t); });
  ASSERT_TRUE(got);
  EXPECT_EQ(events, (std::vector<std::pair<std::size_t, std::size_t>>{{40, 85}, {80, 85}, {85, 85}}));
  ASSERT_EQ(fake.sent.size(), 3u);
  EXPECT_EQ(texts_of(fake.sent[0]).size(), 40u);
  EXPECT_EQ(texts_of(fake.sent[1]).size(), 40u);
  EXPECT_EQ(texts_of(fake.sent[2]).size(), 5u);
  ASSERT_EQ(got->size(), 86u);
  EXPECT_EQ((*got)[0], (Phrase{"k00", "T:k00"}));
  EXPECT_EQ((*got)[3], (Phrase{"blank", " \n "}));
  EXPECT_EQ((*got)[85], (Phrase{"k84", "T:k84"}));
}

TEST(Translate, AllBlankSendsNothingAndEmitsNothing) {
  testing::FakeTransport fake;
  int events = 0;
  const std::vector<Phrase> phrases = {{"title", ""}, {"a", "\t"}};
  EXPECT_EQ(translate(fake, ACCOUNT, phrases, {"German", true}, [&](auto, auto) { ++events; }), phrases);
  EXPECT_TRUE(fake.sent.empty());
  EXPECT_EQ(events, 0);
}

TEST(Translate, AFailingChunkEndsTheRunWithItsRefusal) {
  std::vector<Phrase> phrases;
  for (int i = 0; i < 50; ++i) phrases.push_back({fmt::format("k{:02}", i), "text"});
  struct Case {
    std::uint16_t status;
    std::string second;
    Refusal refusal;
  };
  for (const Case& c : std::vector<Case>{{200, openai_answer(R"(["k40"])"), Refusal::bad_answer},
                                         {200, openai_answer("no object"), Refusal::bad_answer},
                                         {503, "busy", Refusal::unavailable},
                                         {200, R"({"choices":[]})", Refusal::bad_answer}}) {
    testing::FakeTransport fake;
    fake.answer(200, openai_answer("{}"));
    fake.answer(c.status, c.second);
    int events = 0;
    EXPECT_EQ(translate(fake, ACCOUNT, phrases, {"German", true}, [&](auto, auto) { ++events; }),
              std::unexpected(c.refusal));
    EXPECT_EQ(events, 1);
    EXPECT_EQ(fake.sent.size(), 2u);
  }
  testing::FakeTransport fake;
  EXPECT_EQ(translate(fake, Account::hosted(Hosted::groq, "", "m"), phrases, {"German", true}, {}),
            std::unexpected(Refusal::not_set_up));
  EXPECT_TRUE(fake.sent.empty());
}

TEST(Translate, TextsSentAndReceivedAreCut) {
  const std::string emoji = "\xF0\x9F\x98\x80";
  const std::vector<Phrase> phrases = {{"a", std::string(2100, 'a')}, {"b", std::string(1999, 'b') + emoji}};
  testing::FakeTransport fake;
  base::json::Value answer = {{"a", std::string(5000, 'x')}, {"b", "  " + std::string(4197, 'y') + emoji + "  "}};
  fake.answer(200, openai_answer(*base::json::write(answer)));
  auto got = translate(fake, ACCOUNT, phrases, {"German", true}, {});
  ASSERT_TRUE(got);
  auto sent = texts_of(fake.sent[0]);
  EXPECT_EQ(sent["a"], std::string(2000, 'a'));
  EXPECT_EQ(sent["b"], std::string(1999, 'b'));
  // 2 × 2000 + 200 and 2 × 1999 + 200: the emoji would cross the cap and is left out.
  EXPECT_EQ((*got)[0].text, std::string(4200, 'x'));
  EXPECT_EQ((*got)[1].text, std::string(4197, 'y'));
}

TEST(Translations, KeepOnlyNonBlankStringsForTheChunksKeys) {
  const std::vector<Phrase> chunk = {{"a", "one"}, {"b", "two"}, {"c", "three"}, {"d", "four"}};
  auto got = translations("Sure: {\"a\": \" eins \", \"b\": \"   \", \"c\": 3, \"x\": \"other\", \"d\": \"vier\nzwei\"} ok",
                          chunk);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"a", "eins"}, {"d", "vier\nzwei"}}));
  EXPECT_EQ(translations("[1]", chunk), std::unexpected(Refusal::bad_answer));
}

TEST(TranslatePrompt, HoldsTheInstructionsAndTheTextsSortedByKey) {
  const std::vector<Phrase> chunk = {{"title", "Hello"}, {"step-1", "Click \"OK\""}};
  const std::string head =
      "You translate a step-by-step guide for a piece of software into Chinese (Simplified). You are given a JSON "
      "object whose values are the guide's texts. Answer with one JSON object with exactly the same keys, each "
      "value the text translated into Chinese (Simplified), and nothing else. Keep each text's meaning, tone and "
      "length, and keep its line breaks. Do not translate web addresses, email addresses, file names, keyboard "
      "shortcuts or numbers. ";
  auto keep = translate_prompt(chunk, {"Chinese (Simplified)", true});
  EXPECT_EQ(keep.system, head +
                             "Words that name a button, menu, tab, field or other control on the screen, such as the "
                             "words after Click, Choose, Select, Open or Type into, stay exactly as written: the "
                             "screenshots show them in the original language. Put such a name in quotation marks of "
                             "the target language when the sentence needs it.");
  EXPECT_EQ(translate_prompt(chunk, {"Chinese (Simplified)", false}).system,
            head + "Translate the names of buttons, menus and other controls too.");
  EXPECT_EQ(keep.user, "{\n  \"step-1\": \"Click \\\"OK\\\"\",\n  \"title\": \"Hello\"\n}");
}

}  // namespace
}  // namespace orlumo_ai::translate
