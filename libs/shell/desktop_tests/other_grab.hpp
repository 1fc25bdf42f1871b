#pragma once
// For the desktop tests only: another X client on the desktop's display holding a grab of one
// chord, as a program with a global shortcut of its own does; the grab goes when it is dropped.
#include <expected>
#include <string>

#include "webdriver.hpp"

namespace shell::testing {

struct OtherGrab {
  Child client;
  bool grabbed = false;  // false: someone held the chord first
};

// `keysym` as X names keys (0x72 is "r"); `modifiers` an X modifier mask (Control 4, Mod1 8,
// Mod4 64).
std::expected<OtherGrab, std::string> grab_elsewhere(unsigned keysym, unsigned modifiers);

}  // namespace shell::testing
