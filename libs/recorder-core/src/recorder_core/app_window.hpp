#pragma once
// The host's own windows: closing one hides it and tells the host.
#include "shell/app.hpp"

namespace recorder_core::app_window {

void hide_instead_of_closing(const shell::Window& window, const shell::WindowEvent& event);

}  // namespace recorder_core::app_window
