#pragma once
// The X11 event tap: presses and keys recorded by the RECORD extension on connections of its
// own, with click counts, key codes and flags as the tap's events carry them.
#include <cstdint>
#include <memory>

#include "recorder_core/capture/tap/platform.hpp"
#include "recorder_core/capture/tap/platform/x11_keys.hpp"

namespace recorder_core::capture::windows::platform::x11 {
class Connection;
}

namespace recorder_core::capture::tap::platform::x11 {

// The key presses the server has sent the tap, asked for or not.
std::uint64_t keys_heard(const Tap& tap);

// Whether the server has the RECORD extension, which listening needs.
bool can_listen(const windows::platform::x11::Connection& connection);

// Taps on the display `connection` is on; `connection` answers whose window is where.
std::shared_ptr<TapPlatform> make_platform(std::shared_ptr<windows::platform::x11::Connection> connection);

}  // namespace recorder_core::capture::tap::platform::x11
