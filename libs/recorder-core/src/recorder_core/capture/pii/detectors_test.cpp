// Samples per kind, synthetic values written from the published format rules (IBAN check
// digits, the card networks' test numbers, the national numbering plans' reserved ranges).
#include "recorder_core/capture/pii/internal/detectors.hpp"
#include "base/testing/expected.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "recorder_core/capture/pii.hpp"

namespace recorder_core::capture::pii {
namespace {

using base::testing::HoldsValue;

struct Sample {
  const char* meaning;
  std::string text;
  FoundKind kind;
  std::vector<std::string> expected;  // the texts of the hits of this kind, in order
};

std::vector<std::string> hits_of(const std::string& text, FoundKind kind) {
  std::vector<std::string> out;
  auto found = find(text);
  EXPECT_THAT(found, HoldsValue()) << text;
  if (!found) return out;
  for (const Found& f : *found) {
    if (f.kind == kind) out.push_back(text.substr(f.range.start, f.range.end - f.range.start));
  }
  return out;
}

bool tried_as(const std::string& text, FoundKind kind, const std::string& what) {
  auto candidates = tried(text);
  if (!candidates) return false;
  return std::any_of(candidates->begin(), candidates->end(), [&](const Found& f) {
    return f.kind == kind && text.substr(f.range.start, f.range.end - f.range.start) == what;
  });
}

void check(const std::vector<Sample>& samples) {
  for (const auto& s : samples) EXPECT_EQ(hits_of(s.text, s.kind), s.expected) << s.meaning;
}

using K = FoundKind;

TEST(Detectors, Emails) {
  check({
      {"plain", "Write to jane.doe@example.com today", K::Email, {"jane.doe@example.com"}},
      {"spaced at sign", "jane.doe @ example.com", K::Email, {"jane.doe @ example.com"}},
      {"an at sign after a bracket", "jane.doe (@example.com)", K::Email, {"jane.doe (@example.com"}},
      {"sub-domains", "ops+alerts@mail.eu.example.org,", K::Email, {"ops+alerts@mail.eu.example.org"}},
      {"a dotless host", "login as root@localhost now", K::Email, {"root@localhost"}},
      {"non-ASCII local part", "josé.garcía@example.es", K::Email, {"josé.garcía@example.es"}},
      {"Cyrillic address", "иван@пример.рф", K::Email, {"иван@пример.рф"}},
      {"an image's scale suffix", "icon@2x.png", K::Email, {}},
      {"a scale suffix beside an address", "icon@2x.png jane@example.com", K::Email, {"jane@example.com"}},
      {"no at sign", "jane.doe example.com", K::Email, {}},
  });
}

TEST(Detectors, BankAccounts) {
  check({
      {"Germany, grouped", "IBAN DE89 3704 0044 0532 0130 00", K::Iban, {"DE89 3704 0044 0532 0130 00"}},
      {"United Kingdom", "GB82 WEST 1234 5698 7654 32", K::Iban, {"GB82 WEST 1234 5698 7654 32"}},
      {"France", "FR14 2004 1010 0505 0001 3M02 606", K::Iban, {"FR14 2004 1010 0505 0001 3M02 606"}},
      {"Spain", "ES91 2100 0418 4502 0005 1332", K::Iban, {"ES91 2100 0418 4502 0005 1332"}},
      {"Italy", "IT60 X054 2811 1010 0000 0123 456", K::Iban, {"IT60 X054 2811 1010 0000 0123 456"}},
      {"Netherlands", "NL91 ABNA 0417 1643 00", K::Iban, {"NL91 ABNA 0417 1643 00"}},
      {"Switzerland", "CH93 0076 2011 6238 5295 7", K::Iban, {"CH93 0076 2011 6238 5295 7"}},
      {"Belgium with hyphens", "BE68-5390-0754-7034", K::Iban, {"BE68-5390-0754-7034"}},
      {"compact", "DE89370400440532013000", K::Iban, {"DE89370400440532013000"}},
      {"a trailing group is trimmed",
       "DE89 3704 0044 0532 0130 00 77",
       K::Iban,
       {"DE89 3704 0044 0532 0130 00"}},
      {"one digit changed", "DE89 3704 0044 0532 0130 01", K::Iban, {}},
      {"unknown country", "XX89 3704 0044 0532 0130 00", K::Iban, {}},
  });
  EXPECT_TRUE(tried_as("DE89 3704 0044 0532 0130 01", K::Iban, "DE89 3704 0044 0532 0130 01"));
  EXPECT_TRUE(tried_as("XX89 3704 0044 0532 0130 00", K::Iban, "XX89 3704 0044 0532 0130 00"));
}

TEST(Detectors, IbanCheckDigits) {
  EXPECT_TRUE(iban_checks("DE89370400440532013000"));
  EXPECT_TRUE(iban_checks("GB82WEST12345698765432"));
  EXPECT_FALSE(iban_checks("GB82WEST12345698765433"));
  EXPECT_FALSE(iban_checks("DE8"));
}

TEST(Detectors, Cards) {
  check({
      {"Visa test number", "Card 4111 1111 1111 1111 exp 12/30", K::Card, {"4111 1111 1111 1111"}},
      {"Mastercard test number", "5555-5555-5555-4444", K::Card, {"5555-5555-5555-4444"}},
      {"American Express, 15 digits", "3782 822463 10005", K::Card, {"3782 822463 10005"}},
      {"Discover, compact", "6011111111111117", K::Card, {"6011111111111117"}},
      {"one digit changed", "4111 1111 1111 1112", K::Card, {}},
      {"12 digits", "4111 1111 1111", K::Card, {}},
      {"two cards on a line",
       "4111 1111 1111 1111 5555 5555 5555 4444",
       K::Card,
       {"4111 1111 1111 1111", "5555 5555 5555 4444"}},
      {"16 digits and a group of 3", "4111 1111 1111 1111 123", K::Card, {"4111 1111 1111 1111"}},
  });
  EXPECT_TRUE(tried_as("4111 1111 1111 1112", K::Card, "4111 1111 1111 1112"));
  EXPECT_FALSE(tried_as("4111 1111 1111", K::Card, "4111 1111 1111"));
}

TEST(Detectors, CardsWithinTriesOnlyCardLengths) {
  const std::string text = "4111111111111111";
  const std::vector<Range> one = {{0, 16}};
  EXPECT_EQ(cards_within(text, one), (std::vector<Range>{{0, 16}}));
  EXPECT_TRUE(passes_luhn("4111111111111111"));
  EXPECT_FALSE(passes_luhn("4111111111111112"));
  EXPECT_TRUE(passes_luhn("378282246310005"));
  // A line of a thousand one-digit groups: only windows of 13 to 19 digits are put together.
  std::string digits;
  std::vector<Range> groups;
  for (std::size_t i = 0; i < 1000; ++i) {
    groups.push_back({digits.size(), digits.size() + 1});
    digits += static_cast<char>('0' + (i * 7) % 10);
    digits += ' ';
  }
  for (const Range& r : cards_within(digits, groups)) {
    std::size_t n = 0;
    for (std::size_t i = r.start; i < r.end; ++i) n += digits[i] != ' ';
    EXPECT_GE(n, 13u);
    EXPECT_LE(n, 19u);
  }
}

// Phone numbers from the reserved fictional ranges (Ofcom 020 7946 0xxx, NANP 555-01xx) and
// plain made-up numbers in the national formats.
TEST(Detectors, Phones) {
  check({
      {"UK international", "Tel +44 20 7946 0958", K::Phone, {"+44 20 7946 0958"}},
      {"UK national", "Tel 020 7946 0958", K::Phone, {"020 7946 0958"}},
      {"US international", "+1 202 555 0143", K::Phone, {"+1 202 555 0143"}},
      {"US with area code in brackets", "(202) 555-0143", K::Phone, {"(202) 555-0143"}},
      {"US three, three and four", "call 202-555-0143", K::Phone, {"202-555-0143"}},
      {"German international", "+49 30 12345678", K::Phone, {"+49 30 12345678"}},
      {"German national", "030 12345678", K::Phone, {"030 12345678"}},
      {"German national with slash", "030/12345678", K::Phone, {"030/12345678"}},
      {"French international", "+33 1 23 45 67 89", K::Phone, {"+33 1 23 45 67 89"}},
      {"French national", "01 23 45 67 89", K::Phone, {"01 23 45 67 89"}},
      {"Spanish international", "+34 912 345 678", K::Phone, {"+34 912 345 678"}},
      {"Italian international", "+39 06 1234 5678", K::Phone, {"+39 06 1234 5678"}},
      {"Italian national", "06 1234 5678", K::Phone, {"06 1234 5678"}},
      {"00 prefix", "0044 20 7946 0958", K::Phone, {"0044 20 7946 0958"}},
      {"+ and 15 digits", "+123 456 789 012 345", K::Phone, {"+123 456 789 012 345"}},
      {"+ and 16 digits", "+1234 5678 9012 3457", K::Phone, {}},
      {"a date and a number", "03/04/2024 123", K::Phone, {}},
      {"a dotted date", "15.03.2024", K::Phone, {}},
      {"an ISO date", "2024-03-15", K::Phone, {}},
      {"a version", "version 10.2.3 build 0042", K::Phone, {}},
      {"an ISBN", "ISBN 978-3-16-148410-0", K::Phone, {}},
      // Forms no pattern covers; recorded as misses, not mended here.
      {"miss: Spanish without +34", "912 345 678", K::Phone, {}},
      {"miss: Italian mobile", "347 1234567", K::Phone, {}},
      {"miss: French with dots", "01.23.45.67.89", K::Phone, {}},
      {"miss: compact national", "0123456789", K::Phone, {}},
  });
}

TEST(Detectors, EarlierKindsWinOverPhones) {
  // The card is kept first; the phone-shaped digits inside it are dropped but still tried.
  const std::string card = "4111 1111 1111 1111";
  EXPECT_EQ(hits_of(card, K::Card), std::vector<std::string>{card});
  const std::string iban = "DE89 3704 0044 0532 0130 00";
  EXPECT_EQ(hits_of(iban, K::Phone), std::vector<std::string>{});
  EXPECT_TRUE(tried_as(iban, K::Phone, "0044 0532 0130 00"));
}

}  // namespace
}  // namespace recorder_core::capture::pii
