#include "base/regex.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using base::regex::Refusal;
using base::regex::Regex;
using base::regex::Span;

Regex compiled(std::string_view pattern) {
  auto r = Regex::compile(pattern);
  EXPECT_TRUE(r.has_value()) << pattern << ": " << (r ? "" : r.error().message);
  return std::move(*r);
}

// What the engine does with the Unicode and matching rules the detectors rely on. Each row is
// one search of `text` from `start`; `expected` is the whole match, or none.
TEST(Regex, ConformanceTable) {
  struct Case {
    const char* meaning;
    const char* pattern;
    std::string text;
    std::size_t start;
    std::optional<Span> expected;
  };
  const std::vector<Case> cases = {
      {"\\b and \\w take accented letters", R"(\b\w+\b)", "ÉcLair", 0, Span{0, 7}},
      {"\\w takes no combining mark", R"(\w+)", "e\u0301", 0, Span{0, 1}},
      {"\\b sees the text before the offset", R"(\bkey)", "monkey", 3, std::nullopt},
      {"^ is the start of the whole text, not of the offset", "^b", "ab", 1, std::nullopt},
      {"\\s takes no-break space", R"(\s)", "\u00A0", 0, Span{0, 2}},
      {"\\s takes em space", R"(\s)", "\u2003", 0, Span{0, 3}},
      {"\\s takes ideographic space", R"(\s)", "\u3000", 0, Span{0, 3}},
      {"\\s takes next line", R"(\s)", "\u0085", 0, Span{0, 2}},
      {"\\s takes the Mongolian vowel separator", R"(\s)", "\u180E", 0, Span{0, 3}},
      {"\\s takes no zero-width space", R"(\s)", "\u200B", 0, std::nullopt},
      {"\\d takes Arabic-Indic digits", R"(\d)", "٣", 0, Span{0, 2}},
      {"\\d takes full-width digits", R"(\d)", "３", 0, Span{0, 3}},
      {"[0-9] takes no Arabic-Indic digit", "[0-9]", "٣", 0, std::nullopt},
      {"[0-9] takes no full-width digit", "[0-9]", "３", 0, std::nullopt},
      {"(?i) folds ß and capital ẞ", "(?i)straße", "STRAẞE", 0, Span{0, 8}},
      {"(?i) folds simply: ß is not SS", "(?i)straße", "STRASSE", 0, std::nullopt},
      {"(?i) folds Cyrillic", "(?i)улица", "УЛИЦА", 0, Span{0, 10}},
      {"alternation is leftmost-first", "st|street", "street", 0, Span{0, 2}},
      {"lazy repetition stops at the first key", "[a-z]*?key", "monkeykey", 0, Span{0, 6}},
      {"$ is not before a final line feed", "abc$", "abc\n", 0, std::nullopt},
      {". takes no line feed", "a.b", "a\nb", 0, std::nullopt},
      {". takes a carriage return", "a.b", "a\rb", 0, Span{0, 3}},
      {"\\p{Lu} and \\p{Ll}", R"(\p{Lu}\p{Ll}+)", "xÉcole", 0, Span{1, 7}},
  };
  for (const auto& c : cases) {
    Regex re = compiled(c.pattern);
    auto m = re.find_at(c.text, c.start);
    ASSERT_TRUE(m.has_value()) << c.meaning;
    if (!c.expected) {
      EXPECT_FALSE(m->has_value()) << c.meaning;
    } else {
      ASSERT_TRUE(m->has_value()) << c.meaning;
      EXPECT_EQ((*m)->span(), *c.expected) << c.meaning;
    }
  }
}

TEST(Regex, AllGoesOnAfterEachMatch) {
  struct Case {
    const char* meaning;
    const char* pattern;
    std::string text;
    std::vector<Span> expected;
  };
  const std::vector<Case> cases = {
      {"an empty match moves one whole character on", "x*", "é", {{0, 0}, {2, 2}}},
      {"lazy matches do not overlap", "[a-z]*?key", "monkeykey", {{0, 6}, {6, 9}}},
      {"no match, nothing", "q", "abc", {}},
      {"the empty text has one empty match", "x*", "", {{0, 0}}},
      {"a non-empty match is followed from its end", "a|", "ab", {{0, 1}, {1, 1}, {2, 2}}},
  };
  for (const auto& c : cases) {
    auto all = compiled(c.pattern).all(c.text);
    ASSERT_TRUE(all.has_value()) << c.meaning;
    std::vector<Span> spans;
    for (const auto& m : *all) spans.push_back(m.span());
    EXPECT_EQ(spans, c.expected) << c.meaning;
  }
}

TEST(Regex, UnsetGroupIsAbsentNotEmpty) {
  Regex re = compiled("(a)|b");
  EXPECT_EQ(re.groups(), 1u);
  auto m = re.find("b");
  ASSERT_TRUE(m.has_value() && m->has_value());
  EXPECT_FALSE((*m)->group(1).has_value());
  EXPECT_EQ((*m)->group(0), (Span{0, 1}));
  EXPECT_FALSE((*m)->group(7).has_value());

  auto empty = compiled("(a*)b").find("b");
  ASSERT_TRUE(empty.has_value() && empty->has_value());
  EXPECT_EQ((*empty)->group(1), (Span{0, 0}));  // took part, matched nothing
  EXPECT_EQ((*empty)->text("b", 1), "");
}

TEST(Regex, RefusalsAreNeverNoMatch) {
  const std::string runaway = std::string(30, 'a') + "!";
  struct Case {
    const char* meaning;
    const char* pattern;
    std::string text;
    std::size_t start;
    Refusal expected;
  };
  const std::vector<Case> cases = {
      {"catastrophic backtracking reaches the limit", "(a+)+$", runaway, 0, Refusal::match_limit},
      {"a lone continuation byte", "any", "an\x80y", 0, Refusal::invalid_utf8},
      {"a cut sequence at the end", "x", "ab\xC3", 0, Refusal::invalid_utf8},
      {"an overlong encoding", "x", "\xC0\xAF", 0, Refusal::invalid_utf8},
      {"invalid bytes before the offset", "x", "\x80 abc x", 5, Refusal::invalid_utf8},
      {"an offset inside a character", "x", "éx", 1, Refusal::bad_offset},
      {"an offset past the end", "x", "ab", 3, Refusal::bad_offset},
  };
  for (const auto& c : cases) {
    Regex re = compiled(c.pattern);
    auto m = re.find_at(c.text, c.start);
    ASSERT_FALSE(m.has_value()) << c.meaning;
    // JIT and interpreter name a runaway differently; both are limits.
    if (c.expected == Refusal::match_limit) {
      EXPECT_TRUE(m.error() == Refusal::match_limit || m.error() == Refusal::depth_limit ||
                  m.error() == Refusal::heap_limit || m.error() == Refusal::jit_stack_limit)
          << c.meaning << ": " << base::regex::code(m.error());
    } else {
      EXPECT_EQ(m.error(), c.expected) << c.meaning << ": " << base::regex::code(m.error());
    }
    if (c.start == 0) {
      EXPECT_FALSE(re.all(c.text).has_value()) << c.meaning;
    }
  }
}

TEST(Regex, LoweredLimitRefusesAndResets) {
  Regex re = compiled(R"([a-z]+\d)");
  const std::string text(2000, 'a');
  base::regex::set_match_limit_for_tests(10);
  auto low = re.find(text);
  base::regex::reset_match_limit_for_tests();
  ASSERT_FALSE(low.has_value());
  EXPECT_EQ(low.error(), Refusal::match_limit);
  auto normal = re.find(text);
  ASSERT_TRUE(normal.has_value());
  EXPECT_FALSE(normal->has_value());
}

TEST(Regex, CompileErrorsNameTheirPlace) {
  auto r = Regex::compile("ab(c");
  ASSERT_FALSE(r.has_value());
  EXPECT_FALSE(r.error().message.empty());
  EXPECT_EQ(r.error().offset, 4u);
}

TEST(Regex, RefusalCodes) {
  EXPECT_EQ(base::regex::code(Refusal::match_limit), "matchLimit");
  EXPECT_EQ(base::regex::code(Refusal::invalid_utf8), "invalidUtf8");
  EXPECT_EQ(base::regex::code(Refusal::jit_stack_limit), "jitStackLimit");
}

TEST(Regex, SharedAcrossThreads) {
  const Regex re = compiled(R"((\w+)@(\w+))");
  std::vector<std::thread> threads;
  std::vector<int> found(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        auto all = re.all("jane@example and joe@example");
        if (all && all->size() == 2 && (*all)[1].group(1) == Span{17, 20}) ++found[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int n : found) EXPECT_EQ(n, 200);
}

}  // namespace
