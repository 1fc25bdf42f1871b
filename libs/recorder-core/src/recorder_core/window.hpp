#pragma once
// Stand-in until the review window lands: closing it hides it.
#include "shell/app.hpp"

namespace recorder_core::window {

void hide_instead_of_closing(const shell::Window& window, const shell::WindowEvent& event);

}  // namespace recorder_core::window
