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

}  // namespace
}  // namespace shell::accelerator
