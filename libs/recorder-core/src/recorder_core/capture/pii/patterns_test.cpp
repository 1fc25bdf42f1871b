#include "recorder_core/capture/pii/patterns.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/testing/expected.hpp"
#include "recorder_core/capture/pii/checks.hpp"

namespace recorder_core::capture::pii {
namespace {

using base::testing::HoldsValue;

// Every fixed pattern, so that a typo fails here and not in a user's recording.
std::vector<std::pair<const char*, std::function<const Regex&()>>> every_pattern() {
  std::vector<std::pair<const char*, std::function<const Regex&()>>> all = {
      {"SECRET", SECRET},
      {"JWT", JWT},
      {"PRIVATE_KEY", PRIVATE_KEY},
      {"PRIVATE_KEY_END", PRIVATE_KEY_END},
      {"BEARER", BEARER},
      {"CREDENTIALS", CREDENTIALS},
      {"RUN", RUN},
      {"LABELLED_KEY", LABELLED_KEY},
      {"INVITATION", INVITATION},
      {"NAMED_SECRET", NAMED_SECRET},
      {"WORD", WORD},
      {"WORDS", WORDS},
      {"CALLED", CALLED},
      {"PLACEHOLDER", PLACEHOLDER},
      {"SHORTCUT", SHORTCUT},
      {"CODE_NAME", CODE_NAME},
      {"EMAIL", EMAIL},
      {"SCALED", SCALED},
      {"IBAN_LIKE", IBAN_LIKE},
      {"DIGIT_GROUPS", DIGIT_GROUPS},
      {"DATED", DATED},
      {"STREET_BEFORE_A_TOWN", STREET_BEFORE_A_TOWN},
      {"TOWN", TOWN},
      {"TOWN_AFTER_A_STREET", TOWN_AFTER_A_STREET},
      {"US_TOWN", US_TOWN},
      {"US_TOWN_AFTER_A_STREET", US_TOWN_AFTER_A_STREET},
      {"UK_POSTCODE", UK_POSTCODE},
      {"UK_CODE", UK_CODE},
      {"ANY_POSTCODE", ANY_POSTCODE},
  };
  for (std::size_t i = 0; i < 5; ++i) {
    all.emplace_back("PHONES", [i]() -> const Regex& { return PHONES()[i].pattern; });
    all.emplace_back("STREETS", [i]() -> const Regex& { return STREETS()[i].pattern; });
  }
  for (std::size_t i = 0; i < 3; ++i) {
    all.emplace_back("CHECKED_SECRETS", [i]() -> const Regex& { return CHECKED_SECRETS()[i].pattern; });
  }
  return all;
}

TEST(Patterns, EveryPatternBuilds) {
  for (const auto& [name, pattern] : every_pattern()) {
    EXPECT_FALSE(pattern().pattern().empty()) << name;
    EXPECT_TRUE(pattern().find("").has_value()) << name;
  }
}

TEST(PatternsDeathTest, AFailedBuildStopsWithItsMessage) {
  EXPECT_DEATH(compiled_or_stop("(unclosed", "the test pattern compiles"), "the test pattern compiles");
}

// Long lines of key and identifier characters are what OCR reads off code editors and
// terminals; none may drive a pattern into the production limit.
TEST(Patterns, LongLinesStayWithinTheLimit) {
  std::string base64;
  const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; base64.size() < 2000; ++i) base64 += alphabet[(i * 37 + i / 64) % 64];
  std::string identifiers;
  for (std::size_t i = 0; identifiers.size() < 2000; ++i)
    identifiers += (i % 11 == 10) ? '_' : "keytokenab"[i % 10];
  std::string spaced;
  for (std::size_t i = 0; spaced.size() < 2000; ++i) spaced += (i % 3 == 2) ? " " : "Ab";
  for (const auto& line : {base64, identifiers, spaced, std::string(2000, 'a'), std::string(2000, '1')}) {
    for (const auto& [name, pattern] : every_pattern()) {
      auto all = pattern().all(line);
      EXPECT_THAT(all, HoldsValue()) << name;
    }
  }
}

TEST(Patterns, WrittenAsRead) {
  const std::vector<std::string_view> marks = {"nº", "№"};
  EXPECT_EQ(written_as_read(marks), "nº|Nº|№");
  const std::vector<std::string_view> first_three(NUMBER_MARK_WORDS.begin(), NUMBER_MARK_WORDS.begin() + 3);
  EXPECT_EQ(written_as_read(first_three), R"(бp\.|Бp\.|БP\.|br\.|Br\.|BR\.|nr\.|Nr\.|NR\.)");
  // Full upper-case mapping for the whole word; the first letter alone keeps the rest.
  const std::vector<std::string_view> sharp = {"straße"};
  EXPECT_EQ(written_as_read(sharp), "straße|Straße|STRASSE");
}

TEST(Patterns, WordListsAndLookalikes) {
  EXPECT_EQ(STREET_TYPE_WORDS.size(), 43u);
  EXPECT_EQ(LOWER_STREET_TYPE_WORDS.size(), 32u);
  std::size_t lookalikes = 0;
  for (char32_t c = 0x0380; c < 0x0470; ++c) lookalikes += lookalike(c).has_value();
  EXPECT_EQ(lookalikes, 41u);
  struct Case {
    char32_t letter;
    std::optional<char> latin;
  };
  const Case cases[] = {
      {U'а', 'a'},          {U'Н', 'H'},          {U'ν', 'v'},          {U'Ρ', 'P'},          {U'ј', 'j'},
      {U'б', std::nullopt}, {U'л', std::nullopt}, {U'У', std::nullopt}, {U'a', std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(lookalike(c.letter), c.latin) << static_cast<unsigned>(c.letter);
}

TEST(Patterns, AssembledPiecesAndCounts) {
  EXPECT_EQ(assembled("{HOUSE_NUMBER}{1,4}"), std::string(HOUSE_NUMBER) + "{1,4}");
  // The Cyrillic street types meet a normalised text: "ул." is read as "yл.".
  auto street = STREETS()[3].pattern.find(" yл. Лениной 5");
  ASSERT_THAT(street, HoldsValue());
  EXPECT_TRUE(street->has_value());
}

}  // namespace
}  // namespace recorder_core::capture::pii
