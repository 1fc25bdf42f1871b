// Street addresses, postcodes and towns of the forms the search knows, with made-up but
// real-looking addresses. Rows marked "miss" are addresses the rules do not find; they are
// kept as a record, not mended here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/expected.hpp"
#include "recorder_core/capture/pii.hpp"

namespace recorder_core::capture::pii {
namespace {

using base::testing::HoldsError;
using base::testing::HoldsValue;

struct Hit {
  FoundKind kind;
  std::string text;
  bool operator==(const Hit&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Hit& h) {
  return os << static_cast<int>(h.kind) << ":\"" << h.text << "\"";
}

std::vector<Hit> places_in(const std::string& text) {
  std::vector<Hit> out;
  auto found = find(text);
  EXPECT_THAT(found, HoldsValue()) << text;
  if (!found) return out;
  for (const Found& f : *found) {
    if (f.kind == FoundKind::Address || f.kind == FoundKind::Town) {
      out.push_back({f.kind, text.substr(f.range.start, f.range.end - f.range.start)});
    }
  }
  return out;
}

constexpr FoundKind A = FoundKind::Address;
constexpr FoundKind T = FoundKind::Town;

TEST(Addresses, TextToHits) {
  struct Case {
    const char* meaning;
    std::string text;
    std::vector<Hit> expected;
  };
  const std::vector<Case> cases = {
      // United Kingdom
      {"UK: a house number and a street", "221 Baker Street", {{A, "221 Baker Street"}}},
      {"UK: street, town and postcode are one address",
       "10 Downing Street, London SW1A 2AA",
       {{A, "10 Downing Street, London SW1A 2AA"}}},
      {"UK: a postcode with its town alone", "Manchester M1 1AE", {{A, "Manchester M1 1AE"}}},
      {"UK: an area that is not one", "QQ1 1AA", {}},
      {"UK: a code ending in a size unit", "Cache SW1 2GB", {}},
      {"UK: the same in small letters", "cache sw1 2gb", {}},
      {"UK: MB is no inward code at all", "Cache SW1 2MB", {}},
      {"UK: a valid code in small letters", "london sw1a 2aa", {{A, "sw1a 2aa"}}},
      // United States
      {"US: a short street of any case", "12 main st", {{A, "12 main st"}}},
      {"US: a compass direction after the street",
       "1600 Pennsylvania Avenue NE, Washington",
       {{A, "1600 Pennsylvania Avenue NE"}}},
      {"US: a state name after the street is not a direction",
       "1600 Pennsylvania Avenue Nebraska",
       {{A, "1600 Pennsylvania Avenue"}}},
      {"US: a ZIP line with its comma", "Springfield, IL 62704", {{A, "Springfield, IL 62704"}}},
      {"US: a ZIP line without its comma", "Springfield IL 62704", {{T, "Springfield IL 62704"}}},
      {"US: street and ZIP line",
       "350 Fifth Avenue, New York, NY 10118",
       {{A, "350 Fifth Avenue, New York, NY 10118"}}},
      {"US: a disk named Drive", "500 GB Drive", {}},
      // Germany
      {"DE: street, postal code and town are one address",
       "Musterstraße 12, 10115 Berlin",
       {{A, "Musterstraße 12, 10115 Berlin"}}},
      {"DE: postal code and town alone", "10115 Berlin", {{T, "10115 Berlin"}}},
      {"DE: a house letter", "Hauptstraße 5 a", {{A, "Hauptstraße 5 a"}}},
      {"DE: a word after the house number", "Hauptstraße 5 am Markt", {{A, "Hauptstraße 5"}}},
      {"DE: a street ending as its own word", "Berliner Str. 12", {{A, "Berliner Str. 12"}}},
      // France
      {"FR: a lower-case street type", "8 rue de la Paix", {{A, "8 rue de la Paix"}}},
      {"FR: bis and a comma", "12 bis, avenue Foch", {{A, "12 bis, avenue Foch"}}},
      {"FR: street and town", "8 rue de la Paix, 75002 Paris", {{A, "8 rue de la Paix, 75002 Paris"}}},
      // Spain
      {"ES: street type first, comma before the number", "Calle Mayor, 5", {{A, "Calle Mayor, 5"}}},
      {"ES: with its town", "Calle Mayor, 5, 28013 Madrid", {{A, "Calle Mayor, 5, 28013 Madrid"}}},
      // Italy
      {"IT: via at the start", "via Roma 12", {{A, "via Roma 12"}}},
      {"IT: via as an English preposition", "sent via Roma 12", {}},
      {"IT: via after a label", "Indirizzo: via Roma 12", {{A, "via Roma 12"}}},
      {"IT: a piazza with its town", "Piazza Navona 5, 00186 Roma", {{A, "Piazza Navona 5, 00186 Roma"}}},
      // The Netherlands and Poland
      {"NL: a canal street", "Keizersgracht 123", {{A, "Keizersgracht 123"}}},
      {"PL: ul. and the name", "ul. Długa 5", {{A, "ul. Długa 5"}}},
      {"PL: with its postal code", "ul. Długa 5, 00-238 Warszawa", {{A, "ul. Długa 5, 00-238 Warszawa"}}},
      // Negatives
      {"no digit at all", "Baker Street, London", {}},
      {"a size and a street word", "Buy 500 GB Drive today", {}},
      // Misses: real-looking forms the rules do not find.
      {"miss: a flat number before the street stays open",
       "Flat 3, 12 Baker Street",
       {{A, "12 Baker Street"}}},
      {"miss: a UK postcode right after the street is taken for the street's name and dropped",
       "221 Baker Street, NW1 6XE",
       {{A, "221 Baker Street"}}},
      {"miss: a street name with a small word and no street ending",
       "Unter den Linden 77, 10117 Berlin",
       {{A, "Linden 77, 10117 Berlin"}}},
      {"miss: a street type the lists lack",
       "1 Infinite Loop, Cupertino, CA 95014",
       {{A, "Cupertino, CA 95014"}}},
      {"miss: a suite number between street and town",
       "350 Fifth Avenue, Suite 3300, New York, NY 10118",
       {{A, "350 Fifth Avenue"}, {A, "New York, NY 10118"}}},
      {"miss: a post-office box", "PO Box 1234, Springfield, IL 62704", {{A, "Springfield, IL 62704"}}},
      {"miss: floor and door after the number", "Calle Mayor 5, 2º B", {{A, "Calle Mayor 5"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(places_in(c.text), c.expected) << c.meaning;
}

TEST(Addresses, StreetAndPostcodeJoinOnlyAcrossCommasAndSpaces) {
  EXPECT_EQ(places_in("Musterstraße 12 in 10115 Berlin"),
            (std::vector<Hit>{{A, "Musterstraße 12"}, {A, "10115 Berlin"}}));
  EXPECT_EQ(places_in("10 Downing Street near London SW1A 2AA"),
            (std::vector<Hit>{{A, "10 Downing Street"}, {A, "London SW1A 2AA"}}));
  // Right after a street a town needs no clean end.
  EXPECT_EQ(places_in("Musterstraße 12, 10115 Berlin-Mitte x"),
            (std::vector<Hit>{{A, "Musterstraße 12, 10115 Berlin-Mitte"}}));
}

TEST(Addresses, WithheldReachesFind) {
  base::regex::set_match_limit_for_tests(20);
  auto found = find("Musterstraße 12, 10115 Berlin");
  base::regex::reset_match_limit_for_tests();
  ASSERT_THAT(found, HoldsError(testing::_));
  EXPECT_EQ(found.error(), Withheld::search_limit);
}

}  // namespace
}  // namespace recorder_core::capture::pii
