#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.hpp"
#include "orlumo_ai/client.hpp"
#include "orlumo_ai/contract.hpp"
#include "orlumo_ai/testing/fake_transport.hpp"

namespace orlumo_ai {
namespace {

using account::Account;
using account::Hosted;
using error::Refusal;
using prompt::StepText;

// The user message of a polish request as the provider receives it.
std::string user_of(const transport::HttpRequest& sent) {
  return base::json::parse(sent.body).value()["messages"][1]["content"].get<std::string>();
}

// An OpenAI-style answer whose content is `text`.
std::string openai_answer(std::string_view text) {
  base::json::Value v = {{"choices", base::json::Value::array({{{"message", {{"content", std::string(text)}}}}})}};
  return *base::json::write(v);
}

TEST(Polish, TheUserMessageIsBuiltByteForByte) {
  const std::vector<StepText> steps = {{"Click Save", "Saves the file."}, {"Type a name", ""}};
  EXPECT_EQ(prompt::prompt_for(steps).user,
            "Analyze the following guide, focusing on step numbers (1-based): 1, 2.\n\n# Screen recording\n"
            "Guide type: SLIDESHOW\n\n## Step 1: Click Save [STANDARD]\nSaves the file.\n"
            "## Step 2: Type a name [STANDARD]");
  const auto& p = contract::PROMPTS();
  EXPECT_EQ(prompt::prompt_for(steps).system, p.improve_steps_system + "\n\n" + p.draft_polish.rules);
  EXPECT_EQ(prompt::context(), (std::vector<std::string>{"# Screen recording", "Guide type: SLIDESHOW", ""}));

  // An empty title leaves two spaces; trailing white space of a step goes; placeholders in
  // values are not filled again.
  EXPECT_TRUE(prompt::prompt_for(std::vector<StepText>{{"", ""}, {"{description}", "ends \n \n"}})
                  .user.ends_with("\n## Step 1:  [STANDARD]\n## Step 2: {description} [STANDARD]\nends"));
}

TEST(Polish, StepsAreCutToTheCaps) {
  std::vector<StepText> steps(620, StepText{std::string(130, 't'), std::string(1999, 'd') + "\xF0\x9F\x98\x80"});
  const auto sent = prompt::sent(steps);
  ASSERT_EQ(sent.size(), 500u);
  EXPECT_EQ(sent[0].title, std::string(120, 't'));
  EXPECT_EQ(sent[0].description, std::string(1999, 'd'));

  testing::FakeTransport fake;
  fake.answer(200, openai_answer(R"({"suggestions": []})"));
  EXPECT_EQ(polish(fake, Account::hosted(Hosted::openAi, "k", "m"), steps), std::vector<answer::Suggestion>{});
  ASSERT_EQ(fake.sent.size(), 1u);
  const std::string user = user_of(fake.sent[0]);
  EXPECT_NE(user.find("499, 500.\n"), std::string::npos);
  EXPECT_NE(user.find("## Step 500: "), std::string::npos);
  EXPECT_EQ(user.find("## Step 501: "), std::string::npos);
}

TEST(Polish, SuggestionsComeBackForTheSentSteps) {
  const std::vector<StepText> steps = {{"a", ""}, {"b", ""}, {"c", "x"}};
  testing::FakeTransport fake;
  fake.answer(200, openai_answer(
                       R"(Here: {"suggestions": [{"action": "update", "targetStepIndex": 3, "preview": {"title": "C!",)"
                       R"( "body": "y", "stepType": "STANDARD"}, "rationale": "r", "confidence": "high"}]})"));
  auto got = polish(fake, Account::hosted(Hosted::openAi, "k", "m"), steps);
  EXPECT_EQ(got, (std::vector<answer::Suggestion>{{"C!", "y", 2}}));

  fake.answer(200, openai_answer("no json"));
  EXPECT_EQ(polish(fake, Account::hosted(Hosted::openAi, "k", "m"), steps), std::unexpected(Refusal::bad_answer));
  fake.answer(429, R"({"error":{"code":"rate_limit_exceeded"}})");
  EXPECT_EQ(polish(fake, Account::hosted(Hosted::openAi, "k", "m"), steps), std::unexpected(Refusal::rate_limited));
}

TEST(Polish, AnAccountThatCannotAskIsNotSetUpBeforeAnySend) {
  const std::vector<StepText> steps = {{"a", ""}};
  testing::FakeTransport fake;
  EXPECT_EQ(polish(fake, Account::hosted(Hosted::openAi, "k", " "), steps), std::unexpected(Refusal::not_set_up));
  EXPECT_EQ(polish(fake, Account::hosted(Hosted::gemini, "", "m"), steps), std::unexpected(Refusal::not_set_up));
  EXPECT_TRUE(fake.sent.empty());
  // An own address may go without a key; no steps ask nothing.
  EXPECT_EQ(polish(fake, *Account::local("http://localhost:1/v1", std::nullopt, "m"), {}),
            std::vector<answer::Suggestion>{});
  EXPECT_TRUE(fake.sent.empty());
}

}  // namespace
}  // namespace orlumo_ai
