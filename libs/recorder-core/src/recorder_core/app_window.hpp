#pragma once
// The host's own windows ("library", "viewer"): shown and built on demand, hidden instead of
// closed, taken out of full screen before they hide, and minimized before a guided run.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "base/clock.hpp"
#include "base/seam.hpp"
#include "shell/app.hpp"

namespace recorder_core::app_window {

// The window of `label`, built from its configuration (and painted) when it does not exist
// yet; the reason when it has no configuration or cannot be built.
std::expected<shell::Window, std::string> existing_or_built(shell::App& app, std::string_view label);
// Builds the window from its configuration when absent, then shows it; false for a label that
// is not the host's, has no configuration or cannot be built.
bool show(shell::App& app, std::string_view label);
// Hides a host window, leaving full screen first.
void hide(const shell::App& app, std::string_view label);
// Hides the window if it exists, tells the Dock and runs the host's window-hidden hook.
void hidden(const shell::App& app, std::string_view label);
void hide_instead_of_closing(const shell::Window& window, const shell::WindowEvent& event);
// Leaves full screen, then hides: when the end is heard, or after 3 s, whichever comes first.
void out_of_full_screen_then_hidden(const shell::App& app, const shell::Window& window, std::string_view label);
// Removes the label from the windows leaving full screen; true when it was there.
bool take_leaving(std::string_view label);
// The end of a full screen the application asked to leave hides its window.
void hear_left_full_screen(const shell::Window& window, const shell::WindowEvent& event);
// Gets the host windows out of the way.
void minimize_all(const shell::App& app);

// The clock the time limit sleeps on.
base::Seam<base::clock::Clock>& clock_seam();
// Tests only: nothing leaving, nothing heard.
void reset_for_tests();

}  // namespace recorder_core::app_window
