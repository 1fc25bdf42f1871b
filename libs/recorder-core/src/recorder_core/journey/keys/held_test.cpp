#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "recorder_core/journey/keys.hpp"
#include "recorder_core/journey/keys/platform.hpp"
#include "recorder_core/journey/keys/platform/fake.hpp"

namespace recorder_core::journey::keys {
namespace {

using language::Language;
using platform::kCommandFlag;
using platform::kControlFlag;
using platform::kOptionFlag;
using platform::kShiftFlag;

constexpr std::uint16_t kS = 1;
constexpr std::uint16_t kReturn = 36;

TEST(HeldKeys, NamesTheWantedKeysDownAndHoldsTheChordOnlyWhole) {
  struct Case {
    const char* meaning;
    Wanted wanted;
    std::uint64_t flags;
    std::set<std::uint16_t> keys;
    Held held;
  };
  const Wanted command_shift_s{"S", false, false, true, true, kS, Language::en};
  const std::vector<Case> cases = {
      {"the chord with Option down too", command_shift_s, kCommandFlag | kShiftFlag | kOptionFlag, {kS},
       {{"⇧", "⌘", "S"}, true}},
      {"only Command with the key", command_shift_s, kCommandFlag, {kS}, {{"⌘", "S"}, false}},
      {"the modifiers without the key", command_shift_s, kCommandFlag | kShiftFlag, {kReturn}, {{"⇧", "⌘"}, false}},
      {"nothing down", command_shift_s, 0, {}, {{}, false}},
      {"every modifier, in the order caps shows them",
       Wanted{"S", true, true, true, true, kS, Language::en},
       kCommandFlag | kShiftFlag | kOptionFlag | kControlFlag,
       {kS},
       {{"⌃", "⌥", "⇧", "⌘", "S"}, true}},
      {"a plain key with a modifier nobody wants", Wanted{"Return", false, false, false, false, kReturn, Language::de},
       kControlFlag, {kReturn}, {{"Return"}, true}},
      {"a modifier is not the key", Wanted{"S", true, false, false, false, kS, Language::en}, kControlFlag, {},
       {{"⌃"}, false}},
  };
  auto keyboard = std::make_shared<platform::FakeKeyboard>();
  auto scoped = platform::keyboard_seam().scoped(keyboard);
  for (const Case& c : cases) {
    keyboard->hold(c.flags, c.keys);
    EXPECT_EQ(held(c.wanted), c.held) << c.meaning;
  }
}

TEST(HeldKeys, TheNamesAreTheChordsLanguagesAsItsCapsAre) {
  auto keyboard = std::make_shared<platform::FakeKeyboard>();
  auto scoped = platform::keyboard_seam().scoped(keyboard);
  keyboard->hold(kCommandFlag | kShiftFlag, {kS});
  for (const Language language : language::ALL) {
    const Wanted chord{"S", false, false, true, true, kS, language};
    EXPECT_EQ(held(chord).names, chord.caps()) << static_cast<int>(language);
  }
}

TEST(HeldKeys, NothingIsHeldOnTheKeyboardNobodyInstalled) {
  platform::keyboard_seam().reset();
  EXPECT_EQ(held(Wanted{"S", false, false, false, true, kS, Language::en}), Held{});
}

}  // namespace
}  // namespace recorder_core::journey::keys
