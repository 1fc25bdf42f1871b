#include "recorder_core/capture/pii.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/regex.hpp"
#include "base/testing/expected.hpp"

namespace recorder_core::capture::pii {
namespace {

using base::testing::HoldsError;
using base::testing::HoldsValue;

Found hit(std::size_t start, std::size_t end, FoundKind kind) { return Found{{start, end}, kind}; }

TEST(Finder, AddHitRule) {
  struct Offer {
    std::size_t start, end;
    FoundKind kind;
  };
  struct Case {
    const char* meaning;
    std::vector<Offer> offers;
    std::vector<Found> kept;
  };
  using K = FoundKind;
  const std::vector<Case> cases = {
      {"the earlier hit wins, whatever its kind",
       {{0, 10, K::Phone}, {5, 20, K::Email}},
       {hit(0, 10, K::Phone)}},
      {"a secret loses to an earlier e-mail",
       {{0, 10, K::Email}, {5, 20, K::Secret}},
       {hit(0, 10, K::Email)}},
      {"an e-mail loses to an earlier secret",
       {{0, 10, K::Secret}, {5, 20, K::Email}},
       {hit(0, 10, K::Secret)}},
      {"touching ranges do not overlap",
       {{0, 10, K::Card}, {10, 20, K::Phone}},
       {hit(0, 10, K::Card), hit(10, 20, K::Phone)}},
      {"overlapping secrets become their union",
       {{0, 10, K::Secret}, {5, 20, K::Secret}},
       {hit(0, 20, K::Secret)}},
      {"a secret over two secrets replaces all three",
       {{0, 10, K::Secret}, {20, 30, K::Secret}, {5, 25, K::Secret}},
       {hit(0, 30, K::Secret)}},
      {"a secret touching only an overlapped hit does not draw it in",
       {{0, 10, K::Secret}, {10, 20, K::Secret}, {30, 40, K::Email}, {15, 25, K::Secret}},
       {hit(0, 10, K::Secret), hit(30, 40, K::Email), hit(10, 25, K::Secret)}},
      {"a secret overlapping a secret and an address is dropped",
       {{0, 10, K::Secret}, {12, 20, K::Address}, {5, 15, K::Secret}},
       {hit(0, 10, K::Secret), hit(12, 20, K::Address)}},
  };
  for (const auto& c : cases) {
    std::vector<Found> kept, tried;
    for (const auto& o : c.offers) add_hit(kept, tried, o.start, o.end, o.kind);
    EXPECT_EQ(kept, c.kept) << c.meaning;
    EXPECT_EQ(tried.size(), c.offers.size()) << c.meaning << ": every candidate is tried";
  }
}

TEST(Finder, Mixed) {
  struct Case {
    const char* text;
    bool expected;
  };
  const std::vector<Case> cases = {{"aB3", true},  {"3Ba", true}, {"ab3", false}, {"AB3", false},
                                   {"aBc", false}, {"", false},   {"ÄöÜ1", false}};
  for (const auto& c : cases) EXPECT_EQ(mixed(c.text), c.expected) << c.text;
}

TEST(Finder, AsReadMapsEveryByte) {
  EXPECT_FALSE(as_read("plain text, ünïcödé and 東京").has_value());
  // Cyrillic а (two bytes) becomes a; the copied three-byte character keeps three entries.
  auto r = as_read("bа東x");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->text, "ba東x");
  EXPECT_EQ(r->map, (std::vector<std::size_t>{0, 1, 3, 3, 3, 6, 7}));
}

TEST(Finder, CyrillicLookalikeInAnEmailMapsToItsBytes) {
  const std::string text = "mail j\u0430ne@example.com now";  // Cyrillic а
  auto found = find(text);
  ASSERT_THAT(found, HoldsValue());
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ((*found)[0], hit(5, 22, FoundKind::Email));
  EXPECT_EQ(text.substr(5, 17), "j\u0430ne@example.com");
  auto candidates = tried(text);
  ASSERT_THAT(candidates, HoldsValue());
  EXPECT_EQ((*candidates)[0], hit(5, 22, FoundKind::Email));
}

TEST(Finder, HitsComeSortedByStartAndTriedInOfferOrder) {
  const std::string text = "Call +44 20 7946 0958 or write to jane@example.com";
  auto found = find(text);
  ASSERT_THAT(found, HoldsValue());
  ASSERT_EQ(found->size(), 2u);
  EXPECT_EQ((*found)[0].kind, FoundKind::Phone);
  EXPECT_EQ((*found)[1].kind, FoundKind::Email);
  auto candidates = tried(text);
  ASSERT_THAT(candidates, HoldsValue());
  ASSERT_FALSE(candidates->empty());
  EXPECT_EQ(candidates->front().kind, FoundKind::Email);  // e-mail addresses are searched first
}

TEST(Finder, EmptyTextHasNothing) {
  EXPECT_EQ(find(""), std::vector<Found>{});
  EXPECT_EQ(tried(""), std::vector<Found>{});
  EXPECT_TRUE(ranges("").empty());
}

TEST(Finder, RangesDropKinds) {
  const std::string text = "jane@example.com / 4111 1111 1111 1111";
  EXPECT_EQ(ranges(text), (std::vector<Range>{{0, 16}, {19, 38}}));
}

// A search that cannot finish must not pass for a clean line.
TEST(Finder, WithheldWhenASearchCannotFinish) {
  struct Case {
    const char* meaning;
    std::string text;
    std::uint32_t limit;
    Withheld expected;
  };
  const std::vector<Case> cases = {
      {"a detector reaches the match limit", std::string(2000, 'a') + "@", 100, Withheld::search_limit},
      {"a digit line reaches the match limit", std::string(500, '1') + " 2", 100, Withheld::search_limit},
      {"the text is not UTF-8", "jane@example.com \xC3", base::regex::MATCH_LIMIT, Withheld::invalid_text},
  };
  for (const auto& c : cases) {
    base::regex::set_match_limit_for_tests(c.limit);
    auto found = find(c.text);
    auto candidates = tried(c.text);
    auto whole = ranges(c.text);
    base::regex::reset_match_limit_for_tests();
    ASSERT_THAT(found, HoldsError(testing::_)) << c.meaning;
    EXPECT_EQ(found.error(), c.expected) << c.meaning << ": " << code(found.error());
    EXPECT_THAT(candidates, HoldsError(testing::_)) << c.meaning;
    EXPECT_EQ(whole, (std::vector<Range>{{0, c.text.size()}})) << c.meaning;
  }
}

TEST(Finder, LongLinesPassUnderTheProductionLimit) {
  std::string base64;
  const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; base64.size() < 2000; ++i) base64 += alphabet[(i * 37 + i / 64) % 64];
  std::string identifiers;
  for (std::size_t i = 0; identifiers.size() < 2000; ++i) identifiers += "user_name.key-Token9"[i % 20];
  for (const auto& line : {base64, identifiers}) {
    EXPECT_TRUE(find(line).has_value());
    EXPECT_TRUE(tried(line).has_value());
  }
}

TEST(Finder, WithheldCodes) {
  EXPECT_EQ(code(Withheld::search_limit), "searchLimit");
  EXPECT_EQ(code(Withheld::invalid_text), "invalidText");
  EXPECT_EQ(withheld(base::regex::Refusal::jit_stack_limit), Withheld::search_limit);
  EXPECT_EQ(withheld(base::regex::Refusal::invalid_utf8), Withheld::invalid_text);
}

}  // namespace
}  // namespace recorder_core::capture::pii
