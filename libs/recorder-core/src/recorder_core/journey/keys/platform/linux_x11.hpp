#pragma once
// The keyboard of the X display: the modifiers of the pointer's state and the server's keymap.
#include <memory>

#include "recorder_core/journey/keys/platform.hpp"

namespace recorder_core::capture::windows::platform::x11 {
class Connection;
}

namespace recorder_core::journey::keys::platform::x11 {

std::shared_ptr<Keyboard> make_keyboard(std::shared_ptr<capture::windows::platform::x11::Connection> connection);

}  // namespace recorder_core::journey::keys::platform::x11
