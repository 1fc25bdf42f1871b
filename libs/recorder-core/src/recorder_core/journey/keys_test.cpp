#include "recorder_core/journey/keys.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "recorder_core/capture/chords.hpp"

namespace recorder_core::journey::keys {
namespace {

using language::Language;

std::optional<std::uint16_t> code_of(std::string_view cap) {
  for (const auto& [code, c] : capture::chords::keycaps())
    if (c == cap && code <= 127) return code;
  return std::nullopt;
}

TEST(WantedChord, ReadsTheChordOfAPressSentenceInAnyLanguage) {
  struct Case {
    std::string text;
    std::optional<Wanted> wanted;
  };
  const std::uint16_t s = code_of("S").value();
  const std::vector<Case> cases = {
      {"Press ⌘S", Wanted{"S", false, false, false, true, s, Language::en}},
      {"  Press ⌘S \n", Wanted{"S", false, false, false, true, s, Language::en}},
      {"Drücke ⌘S", Wanted{"S", false, false, false, true, s, Language::de}},
      {"Press ⌃⌥⇧⌘S", Wanted{"S", true, true, true, true, s, Language::en}},
      {"Press S", Wanted{"S", false, false, false, false, s, Language::en}},
      {"Press ⌘S now", std::nullopt},
      {"Click Save", std::nullopt},
      {"Press ⌘", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(Wanted::of(c.text), c.wanted) << c.text;
}

TEST(WantedChord, ShowsTheWantedModifiersThenTheKey) {
  const Wanted chord{"S", false, false, true, true, 1, Language::en};
  EXPECT_EQ(chord.caps(), (std::vector<std::string>{"⇧", "⌘", "S"}));
  const Wanted plain{"Return", false, false, false, false, 36, Language::de};
  EXPECT_EQ(plain.caps(), (std::vector<std::string>{"Return"}));
}

}  // namespace
}  // namespace recorder_core::journey::keys
