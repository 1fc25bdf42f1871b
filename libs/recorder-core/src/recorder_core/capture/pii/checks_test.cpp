#include "recorder_core/capture/pii/checks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/expected.hpp"
#include "recorder_core/capture/pii.hpp"

namespace recorder_core::capture::pii {
namespace {

using base::testing::HoldsValue;

TEST(Checks, AfterTheMark) {
  struct Case {
    const char* meaning;
    std::string text;
    Range range;
    Range expected;
  };
  const std::vector<Case> cases = {
      {"a match at the start of the text keeps its range", "Main 5", {0, 6}, {0, 6}},
      {"a leading space goes", "x Main 5", {1, 8}, {2, 8}},
      {"a leading two-byte mark goes whole", "x\u00A0Main", {1, 7}, {3, 7}},
      {"an empty range stays", "abc", {1, 1}, {1, 1}},
      {"a leading digit stays", "12 Main", {0, 7}, {0, 7}},
  };
  for (const auto& c : cases) EXPECT_EQ(after_the_mark(c.text, c.range), c.expected) << c.meaning;
}

TEST(Checks, LetsItEnd) {
  struct Case {
    const char* meaning;
    Ends ends;
    const char* matched;
    const char* rest;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"the end of the text", Ends::NumberFirst, "12 Main St", "", true},
      {"inside a word", Ends::NumberFirst, "12 Main St", "reet", false},
      {"a digit after a comma", Ends::NumberLast, "Hauptstraße 5", ",5", false},
      {"a space after a comma", Ends::NumberLast, "Hauptstraße 5", ", 5", true},
      {"a decimal point", Ends::TypeFirst, "Via Roma 12", ".5", false},
      {"a full stop at the end", Ends::TypeFirst, "Via Roma 12", ".", true},
      {"other punctuation", Ends::ShortNumberFirst, "12 main st", ")", true},
      {"lower-case type first, lower-case word after", Ends::TypeFirst, "viale roma 12", " and more", false},
      {"capitalised type first, lower-case word after", Ends::TypeFirst, "Viale Roma 12", " and more", true},
      {"lower-case type first, capitalised word after", Ends::TypeFirst, "viale roma 12", " Milano", true},
      {"short form before a comma", Ends::ShortNumberFirst, "12 main st", ", Springfield", true},
      {"short form before a word", Ends::ShortNumberFirst, "12 main st", " Springfield", false},
      {"short form before a number", Ends::ShortNumberFirst, "12 main st", " 90210", true},
      {"short form before trailing space", Ends::ShortNumberFirst, "12 main st", "  ", true},
      {"number first before a word", Ends::NumberFirst, "12 Main St", " springfield", true},
  };
  for (const auto& c : cases) EXPECT_EQ(lets_it_end(c.ends, c.matched, c.rest), c.expected) << c.meaning;
}

TEST(Checks, EndsAPart) {
  struct Case {
    const char* rest;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"", true},          {"   ", true},         {" - next", true},   {"- next", false},
      {" -x", false},      {"  \u2013  x", true}, {" \u2014 x", true}, {" \u2013x", false},
      {", Germany", true}, {" (DE)", true},       {" \u2022 x", true}, {" x", false},
      {" Berlin", false},  {"x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ends_a_part(c.rest), c.expected) << '"' << c.rest << '"';
}

TEST(Checks, IsASize) {
  struct Case {
    std::optional<std::string_view> word;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"GB,", true},  {"kbps", true},  {"GiB", true}, {"mhz.", true},        {"kB", true},
      {"GBs", false}, {"MHz2", false}, {"", false},   {std::nullopt, false}, {"Drive", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_a_size(c.word), c.expected) << c.word.value_or("(none)");
}

TEST(Checks, NotAWord) {
  struct Case {
    const char* text;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"Authentication", false}, {"HELLO", false}, {"ÉcLair", false}, {"EcLair", true},
      {"abc123", true},          {"a+b", true},    {"", false},       {"dXNlcjpwYXNz", true},
  };
  for (const auto& c : cases) EXPECT_EQ(not_a_word(c.text), c.expected) << c.text;
}

TEST(Checks, HoldsAHooksToken) {
  struct Case {
    std::string text;
    bool expected;
  };
  const std::vector<Case> cases = {
      {std::string(15, '7'), false},
      {"abcdefghij123456", true},
      {"abcdefghijklmnopqrstuvwxyzabcdefghi12345", false},
  };
  for (const auto& c : cases) EXPECT_EQ(holds_a_hooks_token(c.text), c.expected) << c.text;
}

TEST(Checks, IsARandomKey) {
  struct Case {
    const char* meaning;
    std::string run;
    bool first_is_word;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"not mixed", "abcdefghabcdefghabcdefghabcdefgh1", false, false},
      {"a random mixed run", "Xq7Zr2Lk9Wm4Np8Bv3Tc6Yh1Jd5Gf0Ks", false, true},
      {"two words against one random piece", "Docs/Guides/Xq7Zr2Lk9Wm4Np8Bv3Tc6", false, false},
      {"a host part counted as a word ties with one random piece", "com/Xq7Zr2Lk9Wm4Np8Bv3Tc6Yh1Jd5", true,
       true},
      {"too many dashes", "Xq7Z-r2Lk-9Wm4-Np8B-v3Tc-6Yh1-Jd5G", false, false},
      {"too many small-letter stretches", "Aabcdefghijklmnopqrstuvwxyz1234567", false, false},
  };
  for (const auto& c : cases) {
    auto r = is_a_random_key(c.run, c.first_is_word);
    ASSERT_THAT(r, HoldsValue()) << c.meaning;
    EXPECT_EQ(*r, c.expected) << c.meaning;
  }
}

TEST(Checks, CouldBeKeyBody) {
  struct Case {
    const char* meaning;
    std::string line;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"16 Base64 characters with one dash", "MIIEvQIBADAN-gkq", true},
      {"16 Base64 characters with two dashes", "MIIEvQIBAD-N-gkq", false},
      {"too short", "  abc ", false},
      {"too many spaces", "MII EvQ IBA DAN", false},
      {"prose", "this is a sentence of words", false},
      {"a Base64 line", "  MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC7  ", true},
  };
  for (const auto& c : cases) EXPECT_EQ(could_be_key_body(c.line), c.expected) << c.meaning;
}

TEST(Checks, PrivateKeyMarkers) {
  struct Case {
    const char* line;
    bool opens;
    bool closes;
  };
  const std::vector<Case> cases = {
      {"-----BEGIN PRIVATE KEY-----", true, false},
      {"-----BEGIN RSA PRIVATE KEY-----", true, false},
      {"••••• BEGIN OPENSSH PRIVATE KEY •••••", true, false},
      {"-----END ENCRYPTED PRIVATE KEY", false, true},
      {"-----BEGIN PUBLIC KEY-----", false, false},
      {"-----BEGIN CERTIFICATE-----", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(opens_private_key(c.line), c.opens) << c.line;
    EXPECT_EQ(closes_private_key(c.line), c.closes) << c.line;
  }
}

TEST(Checks, CheckedSecretsPairTheirTests) {
  struct Case {
    std::size_t entry;
    std::string text;
    bool holds;
  };
  const std::vector<Case> cases = {
      {0, "re_Ab3dEf6hIj9kLm2nOp5qRs8t", true},
      {0, "re_abcdefghijklmnopqrstuvwxyz", false},
      {1, "Authorization: Basic dXNlcjpwYXNzd29yZA==", true},
      {1, "basic Authentication", false},
      {2, "https://hooks.example.com/services/T0000000/B0000000/XXXXXXXXXXXXXXXX", true},
      {2, "https://example.com/hooks/short", false},
  };
  for (const auto& c : cases) {
    const auto& entry = CHECKED_SECRETS()[c.entry];
    auto m = entry.pattern.find(c.text);
    ASSERT_THAT(m, HoldsValue()) << c.text;
    ASSERT_TRUE(m->has_value()) << c.text;
    EXPECT_EQ(entry.check(*(*m)->text(c.text, 1)), c.holds) << c.text;
  }
}

}  // namespace
}  // namespace recorder_core::capture::pii
