#include "shell/accelerator.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace shell::accelerator {
namespace {

Accelerator with(std::variant<char32_t, Named> key, bool control, bool alt, bool shift, bool super) {
  return Accelerator{control, alt, shift, super, key};
}

TEST(Accelerator, ReadsModifiersAndOneKey) {
  struct Case {
    const char* text;
    std::optional<Accelerator> read;
  };
  for (const Case& c : std::vector<Case>{
           {"Ctrl+Alt+Cmd+R", with(U'r', true, true, false, true)},
           {"CmdOrCtrl+,", with(U',', true, false, false, false)},
           {"Cmd+,", with(U',', false, false, false, true)},
           {"Ctrl++", with(U'+', true, false, false, false)},
           {"+", with(U'+', false, false, false, false)},
           {"Shift+F5", with(Named::f5, false, false, true, false)},
           {"Alt+Space", with(Named::space, false, true, false, false)},
           {"option+shift+pageup", with(Named::page_up, false, true, true, false)},
           {"Control+Esc", with(Named::escape, true, false, false, false)},
           {"CommandOrControl+Q", with(U'q', true, false, false, false)},
           {"Super+é", with(U'é', false, false, false, true)},
           {"Ctrl+Shift+7", with(U'7', true, false, true, false)},
           {"super+alt+ctrl+r", with(U'r', true, true, false, true)},
           {"Option+Command+P", with(U'p', false, true, false, true)},
           {"Ctrl+Alt+Minus", with(U'-', true, true, false, false)},
           {"Cmd+bracketleft", with(U'[', false, false, false, true)},
           {"Alt+Quote", with(U'\'', false, true, false, false)},
           {"Ctrl+Backslash", with(U'\\', true, false, false, false)},
           {" ctrl + Backquote ", with(U'`', true, false, false, false)},
           {"Ctrl+ +A", std::nullopt},
           {"Ctrl+Shift+F20", with(Named::f20, true, false, true, false)},
           {"Ctrl+ArrowLeft", with(Named::left, true, false, false, false)},
           {"Ctrl+F21", std::nullopt},
           {"Ctrl+A+B", std::nullopt},
           {"", std::nullopt},
           {"Ctrl+", std::nullopt},
           {"Ctrl", std::nullopt},
           {"Hyper+R", std::nullopt},
           {"Ctrl+Shift+Alt+Fn", std::nullopt},
           {"Ctrl+RR", std::nullopt},
           {"Ctrl++x", std::nullopt},
           {"Ctrl+ ", std::nullopt},
           {"Ctrl+\xff", std::nullopt},
       })
    EXPECT_EQ(read(c.text), c.read) << c.text;
}

TEST(Accelerator, TwoSpellingsOfOneChordAreOneChord) {
  EXPECT_EQ(read("Ctrl+Alt+Cmd+R"), read("super+ALT+control+r"));
  EXPECT_EQ(read("Ctrl+Minus"), read("Ctrl+-"));
  EXPECT_NE(read("Ctrl+Alt+Cmd+R"), read("Ctrl+Alt+Cmd+P"));
  EXPECT_LT(*read("Ctrl+A"), *read("Ctrl+Alt+A")) << "chords order, so a map can be keyed by them";
}

}  // namespace
}  // namespace shell::accelerator
