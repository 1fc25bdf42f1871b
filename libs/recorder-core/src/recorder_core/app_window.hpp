#pragma once
// The host's own windows: closing one hides it and tells the host.
#include <string_view>

#include "shell/app.hpp"

namespace recorder_core::app_window {

// Hides the host's window of that label (leaving full screen first); only logged until the
// windows land.
void hide(const shell::App& app, std::string_view label);

void hide_instead_of_closing(const shell::Window& window, const shell::WindowEvent& event);

}  // namespace recorder_core::app_window
