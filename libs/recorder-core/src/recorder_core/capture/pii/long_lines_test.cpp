// Long lines (terminals, editors, tables of addresses) must cost the detectors time in
// proportion to their length: no pattern tried from every start of a long run, no search from
// each street or town over the rest of the line. The short cuts that make it so must find
// exactly what the plain searches find.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/testing/expected.hpp"
#include "base/unicode.hpp"
#include "recorder_core/capture/pii.hpp"
#include "recorder_core/capture/pii/internal/detectors.hpp"
#include "recorder_core/capture/pii/internal/searches.hpp"

namespace recorder_core::capture::pii {
namespace {

using base::testing::HoldsValue;

// A fixed sequence of choices, so that every run sees the same texts.
class Draw {
 public:
  explicit Draw(std::uint32_t seed) : state_(seed) {}
  std::size_t below(std::size_t n) {
    state_ = state_ * 1664525u + 1013904223u;
    return (state_ >> 8) % n;
  }
  std::string line(const std::vector<std::string_view>& pieces, std::size_t most) {
    std::string out;
    for (std::size_t n = 1 + below(most); n > 0; --n) out += pieces[below(pieces.size())];
    return out;
  }

 private:
  std::uint32_t state_;
};

std::string repeated(std::string_view form, std::size_t size) {
  std::string line;
  while (line.size() < size) line += form;
  return line;
}

std::string drawn_from(std::string_view alphabet, std::size_t size) {
  Draw draw(7);
  std::string line;
  while (line.size() < size) line += alphabet[draw.below(alphabet.size())];
  return line;
}

std::vector<std::optional<Range>> groups_of(const base::regex::Match& m, std::size_t groups) {
  std::vector<std::optional<Range>> out(groups + 1);
  for (std::size_t n = 0; n <= groups; ++n) {
    if (auto g = m.group(n)) out[n] = Range{g->start, g->end};
  }
  return out;
}

std::string encoded(char32_t c) {
  std::string out;
  base::unicode::append_utf8(out, c);
  return out;
}

// The scans that bound a window read characters as the engine's classes do, over every
// code point.
TEST(LongLines, ClassesReadAsTheEngineReadsThem) {
  struct Case {
    const char* pattern;
    bool (*test)(char32_t);
  };
  const std::vector<Case> cases = {
      {R"(\s)", &engine_space},
      {R"((?i)[A-Za-z0-9_.-])", &in_a_secret_name},
      {R"((?i)[a-z])", &in_a_word_before_a_name},
  };
  std::string every;
  std::vector<std::pair<std::size_t, char32_t>> chars;  // where each code point starts
  for (char32_t c = 0; c < 0x110000; ++c) {
    if (c >= 0xD800 && c < 0xE000) continue;
    chars.emplace_back(every.size(), c);
    every += encoded(c);
  }
  for (const Case& c : cases) {
    auto pattern = base::regex::Regex::compile(c.pattern);
    ASSERT_TRUE(pattern.has_value()) << c.pattern;
    auto matches = pattern->all(every);
    ASSERT_THAT(matches, HoldsValue()) << c.pattern;
    std::vector<bool> matched(every.size(), false);
    for (const auto& m : *matches) matched[m.start()] = true;
    for (const auto& [at, scalar] : chars) {
      EXPECT_EQ(c.test(scalar), matched[at])
          << c.pattern << " U+" << std::hex << static_cast<unsigned>(scalar);
    }
  }
}

// Tried only next to each separator, the named secrets are every match of the pattern.
TEST(LongLines, NamedSecretsAreEveryMatchOfThePattern) {
  std::vector<std::string> lines = {
      "",
      "password = hunter22secret",
      "export API_KEY=Ab3dE5fG9hIj",
      "export  \tAPI_KEY=Ab3dE5fG9hIj",
      "9export API_KEY=Ab3dE5fG9hIj",
      "token: 'quoted value here', next_token=\"Zz9yY8xX7w\"",
      "db.pwd=a1b2c3d4 db_pwd := x",
      "\u212Aey=abcdefgh1 \u017Fecret=abcdefgh2",
      "clé=valeur123 passwörd=abcdefgh",
      "key=abc=defghijkl key:=short",
      "secret =\u00A0 value\u00A0123456789 pepper\u00A0=\u00A0abcdefgh",
      "key=key=key=key=key=key=",
      "\"apiKey\": \"Ab3dE5fG9h\", {sortKey: mySortKey}",
      "my very long name_token = abcdefgh",
      std::string(300, 'k') + "ey=" + std::string(20, 'v'),
      "a=b:c=d:key=" + std::string(7, 'v') + ";key=" + std::string(8, 'v'),
  };
  Draw draw(11);
  const std::vector<std::string_view> pieces = {
      "key", "Key", "KEY", "\u212Aey", "\u017Fecret", "api_", "export", " ",  "\t",       "=",
      ":",   "'",   "\"",  "abcdefgh", "Ab3dE5fG9h",  "x",    ".",      "-",  "_",        ",",
      ";",   "é",   "9",   "token",    "password",    "pwd",  "db_",    "(",  "\u00A0",   "my.",
      "PWD", "  ",  "=:",  "passwd",   "pepper",      "s",    "=\"",    "[a", "secret=x", "\u2028"};
  for (int i = 0; i < 3000; ++i) lines.push_back(draw.line(pieces, 14));
  for (const std::string& line : lines) {
    auto expected = NAMED_SECRET().all(line);
    auto found = named_secret_matches(line);
    ASSERT_THAT(expected, HoldsValue());
    ASSERT_THAT(found, HoldsValue()) << line;
    ASSERT_EQ(found->size(), expected->size()) << line;
    for (std::size_t i = 0; i < found->size(); ++i) {
      EXPECT_EQ((*found)[i].groups, groups_of((*expected)[i], NAMED_SECRET().groups())) << line << " #" << i;
    }
  }
}

const std::vector<std::string_view>& address_pieces() {
  static const std::vector<std::string_view> pieces = {"12",
                                                       "Baker",
                                                       "Street",
                                                       "via",
                                                       "Roma",
                                                       "Piazza",
                                                       "10115",
                                                       "Berlin",
                                                       ",",
                                                       " ",
                                                       "  ",
                                                       "Hauptstraße",
                                                       "5",
                                                       "a",
                                                       "NE",
                                                       "IL",
                                                       "62704",
                                                       "Springfield",
                                                       "sent",
                                                       ":",
                                                       "12345",
                                                       "D-10115",
                                                       "ul.",
                                                       "Długa",
                                                       "Calle",
                                                       "Mayor",
                                                       "rue",
                                                       "de",
                                                       "la",
                                                       "8",
                                                       "00-238",
                                                       "123 45",
                                                       "am",
                                                       "-",
                                                       "main",
                                                       "st",
                                                       "5th",
                                                       "Ave",
                                                       "bis",
                                                       "nr.",
                                                       "\u00A0",
                                                       "Gracht",
                                                       "Keizersgracht",
                                                       "12-14",
                                                       "c/",
                                                       "Nord",
                                                       "Mitte",
                                                       "NY",
                                                       "00186"};
  return pieces;
}

// Asked at every position in turn, the one pass with its windows answers as a search from
// that position does.
TEST(LongLines, OnwardsAnswersAsASearchFromEachPosition) {
  struct Form {
    const char* name;
    const base::regex::Regex* pattern;
    Onwards::Reach reach;
  };
  std::vector<Form> forms;
  for (const StreetForm& f : STREETS()) {
    const bool last = f.ends == Ends::NumberLast || f.ends == Ends::TypeFirst;
    forms.push_back({"a street form", &f.pattern, last ? &past_a_house_number : nullptr});
  }
  forms.push_back({"a town after a street", &TOWN_AFTER_A_STREET(), &past_a_town});
  forms.push_back({"a ZIP line after a street", &US_TOWN_AFTER_A_STREET(), &past_a_town});
  Draw draw(5);
  for (int i = 0; i < 150; ++i) {
    const std::string line = draw.line(address_pieces(), 24);
    for (const Form& form : forms) {
      Onwards onwards(*form.pattern, line, form.reach);
      for (std::size_t at = 0; at <= line.size(); ++at) {
        if (at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) continue;
        auto expected = form.pattern->find_at(line, at);
        auto got = onwards.from(at);
        ASSERT_THAT(expected, HoldsValue());
        ASSERT_THAT(got, HoldsValue());
        std::optional<Range> want;
        if (*expected) want = Range{(*expected)->start(), (*expected)->end()};
        EXPECT_EQ(*got, want) << form.name << " from " << at << " in \"" << line << "\"";
      }
    }
  }
}

// The street before a town is searched only in the runs it can span, with the same answer.
TEST(LongLines, StreetBeforeATownIsSearchedWhereItCanMatch) {
  Draw draw(3);
  for (int i = 0; i < 300; ++i) {
    const std::string line = draw.line(address_pieces(), 20);
    for (std::size_t cut = 0; cut <= line.size(); ++cut) {
      if (cut < line.size() && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) continue;
      auto whole = STREET_BEFORE_A_TOWN().find(std::string_view(line).substr(0, cut));
      ASSERT_THAT(whole, HoldsValue());
      auto from = street_before_reaches(line, cut);
      if (!from) {
        EXPECT_FALSE(whole->has_value()) << cut << " in \"" << line << "\"";
        continue;
      }
      const std::string_view window = std::string_view(line).substr(*from, cut - *from);
      auto part = STREET_BEFORE_A_TOWN().find(window);
      ASSERT_THAT(part, HoldsValue());
      ASSERT_EQ(part->has_value(), whole->has_value()) << cut << " in \"" << line << "\"";
      if (*whole) {
        EXPECT_EQ(*from + (*part)->start(), (*whole)->start()) << cut << " in \"" << line << "\"";
        EXPECT_EQ(*from + (*part)->end(), (*whole)->end());
      }
    }
  }
}

// The kept hits' index decides overlaps as `add_hit`'s walk over them does.
TEST(LongLines, OfferKeepsWhatAddHitKeeps) {
  Draw draw(17);
  for (int i = 0; i < 500; ++i) {
    std::vector<Found> tried_by_offer, tried_by_rule, kept_by_rule;
    pii::Run run{"", tried_by_offer, {}};
    for (std::size_t n = 1 + draw.below(30); n > 0; --n) {
      const std::size_t start = draw.below(60);
      const std::size_t end = start + draw.below(8);  // empty ranges too
      const auto kind = static_cast<FoundKind>(draw.below(7));
      run.offer(start, end, kind);
      add_hit(kept_by_rule, tried_by_rule, start, end, kind);
    }
    EXPECT_EQ(run.kept, kept_by_rule);
    EXPECT_EQ(tried_by_offer, tried_by_rule);
  }
}

// The kept hits, updated in place, list what `add_hit` lists on the cases its index can
// get wrong: unions that swallow several hits, empty ranges inside and at the edges of others,
// the same empty range twice.
TEST(LongLines, KeptInPlaceListsWhatAddHitLists) {
  using K = FoundKind;
  struct Offer {
    std::size_t start, end;
    K kind;
  };
  struct Case {
    const char* meaning;
    std::vector<Offer> offers;
    std::vector<Found> kept;
  };
  const std::vector<Case> cases = {
      {"a union of three secrets comes last, after the hits kept between",
       {{0, 5, K::Secret}, {30, 40, K::Email}, {6, 10, K::Secret}, {12, 20, K::Secret}, {3, 14, K::Secret}},
       {{{30, 40}, K::Email}, {{0, 20}, K::Secret}}},
      {"a union drawn into a later union",
       {{0, 5, K::Secret}, {4, 9, K::Secret}, {8, 12, K::Secret}},
       {{{0, 12}, K::Secret}}},
      {"an empty range inside a hit overlaps it",
       {{0, 10, K::Phone}, {5, 5, K::Email}, {10, 10, K::Card}},
       {{{0, 10}, K::Phone}, {{10, 10}, K::Card}}},
      {"a secret over an empty secret takes it in, not one at its edge",
       {{5, 5, K::Secret}, {0, 0, K::Secret}, {10, 10, K::Secret}, {0, 10, K::Secret}},
       {{{0, 0}, K::Secret}, {{10, 10}, K::Secret}, {{0, 10}, K::Secret}}},
      {"the same empty range twice is kept twice and joined twice",
       {{5, 5, K::Secret}, {5, 5, K::Secret}, {2, 8, K::Secret}},
       {{{2, 8}, K::Secret}}},
      {"a secret over a secret and an e-mail is dropped, the rest kept as they were",
       {{0, 4, K::Secret}, {6, 9, K::Email}, {20, 24, K::Secret}, {2, 8, K::Secret}},
       {{{0, 4}, K::Secret}, {{6, 9}, K::Email}, {{20, 24}, K::Secret}}},
  };
  for (const auto& c : cases) {
    std::vector<Found> tried_by_offer, tried_by_rule, kept_by_rule;
    pii::Run run{"", tried_by_offer, {}};
    for (const auto& o : c.offers) {
      run.offer(o.start, o.end, o.kind);
      add_hit(kept_by_rule, tried_by_rule, o.start, o.end, o.kind);
    }
    EXPECT_EQ(kept_by_rule, c.kept) << c.meaning;
    EXPECT_EQ(run.kept.list(), c.kept) << c.meaning;
    EXPECT_EQ(tried_by_offer, tried_by_rule) << c.meaning;
  }
}

// The cards of a line of digit groups are taken longest first from where the last one ended.
TEST(LongLines, CardsAreTakenLongestFirst) {
  Draw draw(23);
  for (int i = 0; i < 300; ++i) {
    std::string text;
    std::vector<Range> groups;
    for (std::size_t n = 1 + draw.below(24); n > 0; --n) {
      if (!text.empty()) text += ' ';
      const std::size_t start = text.size();
      for (std::size_t d = 1 + draw.below(6); d > 0; --d) text += static_cast<char>('0' + draw.below(10));
      groups.push_back({start, text.size()});
    }
    // Each time the window with the most digits (the first of equals) from where the last
    // card ended, as a walk over the groups left.
    std::vector<Range> expected;
    for (std::size_t cur = 0; cur < groups.size();) {
      std::optional<std::pair<std::size_t, std::size_t>> best;  // first and last group
      std::size_t best_digits = 0;
      for (std::size_t a = cur; a < groups.size(); ++a) {
        std::size_t digits = 0;
        std::optional<std::size_t> last;
        std::string joined;
        for (std::size_t b = a; b < groups.size(); ++b) {
          digits += groups[b].end - groups[b].start;
          if (digits > 19) break;
          joined += text.substr(groups[b].start, groups[b].end - groups[b].start);
          if (digits >= 13 && passes_luhn(joined)) last = b;
        }
        if (!last) continue;
        std::size_t d = 0;
        for (std::size_t b = a; b <= *last; ++b) d += groups[b].end - groups[b].start;
        if (!best || d > best_digits) {
          best = std::pair{a, *last};
          best_digits = d;
        }
      }
      if (!best) break;
      expected.push_back({groups[best->first].start, groups[best->second].end});
      cur = best->second + 1;
    }
    EXPECT_EQ(cards_within(text, groups), expected) << text;
  }
}

// What the engine is handed for a line of each shape: a fixed number of passes over it, and
// the named-secret pattern only next to separators.
TEST(LongLines, EachShapeCostsAFewPassesOverTheLine) {
  constexpr std::size_t kSize = 16 * 1024;
  // About forty patterns each read the line once; windows add little.
  constexpr std::size_t kPasses = 64;
  struct Shape {
    const char* name;
    std::string line;
  };
  const std::vector<Shape> shapes = {
      {"a run of letters", drawn_from("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", kSize)},
      {"a run of digits", drawn_from("0123456789", kSize)},
      {"a run of base64url",
       drawn_from("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", kSize)},
      {"a run ending in a separator", drawn_from("abcdefghijklmnopqrstuvwxyz", kSize) + "key=value1234"},
      {"repeated streets", repeated("12 Baker Street ", kSize)},
      {"repeated streets after via", repeated("sent via Piazza Roma 12 ", kSize)},
      {"repeated streets and towns", repeated("Musterstraße 12, 10115 Berlin, ", kSize)},
      {"streets ending in a postal code", repeated("Hauptstraße 12345 Berlin ", kSize)},
      {"repeated towns", repeated("10115 Berlin ", kSize)},
      {"repeated towns after commas", repeated("10115 Berlin, ", kSize)},
      {"repeated named secrets", repeated("key=Ab3dE5fG9h ", kSize)},
  };
  for (const Shape& s : shapes) {
    CountedSearches counted;
    auto hits = find(s.line);
    EXPECT_THAT(hits, HoldsValue()) << s.name;
    EXPECT_LE(counted.total().bytes, kPasses * s.line.size()) << s.name;
    EXPECT_EQ(counted.of(NAMED_SECRET()).searches, 0u)
        << s.name << ": the named-secret pattern ran over the line";
    // The starts tried for named secrets, each an anchored search: two at most per separator.
    const auto separators = static_cast<std::size_t>(
        std::count_if(s.line.begin(), s.line.end(), [](char c) { return c == ':' || c == '='; }));
    CountedSearches named;
    ASSERT_THAT(named_secret_matches(s.line), HoldsValue());
    EXPECT_LE(named.total().starts, 2 * separators) << s.name;
  }
}

}  // namespace
}  // namespace recorder_core::capture::pii
