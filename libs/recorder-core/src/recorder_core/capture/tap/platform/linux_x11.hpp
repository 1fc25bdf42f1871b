#pragma once
// The X11 event tap: presses and keys recorded by the RECORD extension on connections of its
// own, with click counts, key codes and flags as the tap's events carry them.
#include <cstdint>
#include <memory>
#include <optional>

#include "recorder_core/capture/tap/platform.hpp"

namespace recorder_core::capture::windows::platform::x11 {
class Connection;
}

namespace recorder_core::capture::tap::platform::x11 {

// The flag bits of the modifiers.
inline constexpr std::uint64_t kCapsLockFlag = 0x10000;
inline constexpr std::uint64_t kShiftFlag = 0x20000;
inline constexpr std::uint64_t kControlFlag = 0x40000;
inline constexpr std::uint64_t kOptionFlag = 0x80000;
inline constexpr std::uint64_t kCommandFlag = 0x100000;

// The key code of an X key code (a position on the keyboard, as the evdev driver numbers it);
// none for keys the program has no code for.
std::optional<std::uint16_t> key_code_of(std::uint8_t x_keycode);
// The flags of an X modifier state: Shift, Lock, Control, Mod1 (Option) and Mod4 (Command).
std::uint64_t flags_of(std::uint16_t state);

// The key presses the server has sent the tap, asked for or not.
std::uint64_t keys_heard(const Tap& tap);

// Whether the server has the RECORD extension, which listening needs.
bool can_listen(const windows::platform::x11::Connection& connection);

// Taps on the display `connection` is on; `connection` answers whose window is where.
std::shared_ptr<TapPlatform> make_platform(std::shared_ptr<windows::platform::x11::Connection> connection);

}  // namespace recorder_core::capture::tap::platform::x11
