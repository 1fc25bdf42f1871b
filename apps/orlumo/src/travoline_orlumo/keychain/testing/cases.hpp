#pragma once
// Test-only: what every backend of `Keys` answers alike, run against the keys in memory and
// against the Secret Service.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "travoline_orlumo/keychain.hpp"

namespace travoline_orlumo::keychain::testing {

// The keys of one of two services a case keeps apart (0 or 1), fresh for each case.
using Services = std::function<std::shared_ptr<Keys>(int service)>;

struct Step {
  enum class Op { get, set, remove } op;
  int service;
  std::string account;
  std::optional<std::string> secret;  // set: the secret; get: what it answers
};

struct Case {
  const char* meaning;
  std::vector<Step> steps;
};

inline const std::vector<Case>& cases() {
  using Op = Step::Op;
  static const std::string token(64, 'a');
  static const std::vector<Case> table = {
      {"an account never written is none, not a failure", {{Op::get, 0, "ai-openai", std::nullopt}}},
      {"removing an account never written succeeds",
       {{Op::remove, 0, "library-server", std::nullopt}, {Op::get, 0, "library-server", std::nullopt}}},
      {"a second set replaces the first",
       {{Op::set, 0, "library-server", token},
        {Op::set, 0, "library-server", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"},
        {Op::get, 0, "library-server", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"}}},
      {"a UTF-8 secret with non-ASCII characters comes back the same",
       {{Op::set, 0, "ai-custom", "clé-Straße-日本語-🔑 ok"}, {Op::get, 0, "ai-custom", "clé-Straße-日本語-🔑 ok"}}},
      {"a removed secret is gone",
       {{Op::set, 0, "ai-groq", "gsk-1"}, {Op::remove, 0, "ai-groq", std::nullopt},
        {Op::get, 0, "ai-groq", std::nullopt}}},
      {"two accounts stay apart, and another service sees neither",
       {{Op::set, 0, "ai-openai", "sk-open"},
        {Op::set, 0, "ai-anthropic", "sk-ant"},
        {Op::get, 0, "ai-openai", "sk-open"},
        {Op::get, 0, "ai-anthropic", "sk-ant"},
        {Op::get, 1, "ai-openai", std::nullopt},
        {Op::set, 1, "ai-anthropic", "sk-other"},
        {Op::remove, 1, "ai-openai", std::nullopt},
        {Op::get, 0, "ai-anthropic", "sk-ant"},
        {Op::get, 0, "ai-openai", "sk-open"},
        {Op::remove, 0, "ai-openai", std::nullopt},
        {Op::get, 0, "ai-anthropic", "sk-ant"},
        {Op::get, 1, "ai-anthropic", "sk-other"}}},
  };
  return table;
}

// Runs every case on the services `fresh` hands out for it.
inline void run_cases(const std::function<Services()>& fresh) {
  for (const Case& c : cases()) {
    const Services services = fresh();
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      SCOPED_TRACE(::testing::Message() << c.meaning << ", step " << i + 1 << " (" << s.account << " of service "
                                        << s.service << ")");
      auto keys = services(s.service);
      switch (s.op) {
        case Step::Op::get: {
          auto got = keys->get(s.account);
          ASSERT_TRUE(got.has_value()) << "get failed";
          EXPECT_EQ(*got, s.secret);
          break;
        }
        case Step::Op::set:
          EXPECT_TRUE(keys->set(s.account, *s.secret).has_value()) << "set failed";
          break;
        case Step::Op::remove:
          EXPECT_TRUE(keys->remove(s.account).has_value()) << "remove failed";
          break;
      }
    }
  }
}

}  // namespace travoline_orlumo::keychain::testing
