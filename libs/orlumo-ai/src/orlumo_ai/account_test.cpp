#include "orlumo_ai/account.hpp"

#include <gtest/gtest.h>

namespace orlumo_ai::account {
namespace {

TEST(Account, HostedProvidersHaveTheirFixedAddresses) {
  struct Case {
    Hosted provider;
    std::string_view href;
  };
  for (const Case& c : std::vector<Case>{{Hosted::openAi, "https://api.openai.com/v1"},
                                         {Hosted::groq, "https://api.groq.com/openai/v1"},
                                         {Hosted::anthropic, "https://api.anthropic.com/v1"},
                                         {Hosted::gemini, "https://generativelanguage.googleapis.com/v1beta"}}) {
    auto a = Account::hosted(c.provider, " sk-1 ", "\tgpt\n");
    EXPECT_EQ(a.base().href(), c.href);
    EXPECT_EQ(a.key(), "sk-1");
    EXPECT_EQ(a.model(), "gpt");
    EXPECT_EQ(std::get<Hosted>(a.where()), c.provider);
  }
}

TEST(Account, OwnAddressesAreCheckedAndBlankKeysAreNoKey) {
  auto a = Account::local(" http://localhost:11434/v1 ", std::nullopt, " llama ");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->base().href(), "http://localhost:11434/v1");
  EXPECT_EQ(a->key(), std::nullopt);
  EXPECT_EQ(a->model(), "llama");

  auto blank = Account::local("https://llm.example.com/v1", "\u00a0 ", "m");
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->key(), std::nullopt);
  EXPECT_EQ(Account::hosted(Hosted::groq, "  ", "m").key(), std::nullopt);

  EXPECT_EQ(Account::local("http://llm.example.com/v1", "k", "m").error(), base_url::BadBaseUrl{});
}

}  // namespace
}  // namespace orlumo_ai::account
