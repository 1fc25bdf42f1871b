#pragma once
// Stand-in until Settings lands: the start-up and window-event calls.
#include <optional>

#include "shell/app.hpp"

namespace recorder_core::settings {

// The open-at-login plugin: a launch agent named after the identifier, started with
// "--at-login".
shell::Plugin open_at_login();
// The window's and its page's background for the window's theme.
void paint(const shell::Window& window);
// The Settings window's background for the current theme.
void paint_background(shell::App& app);
// Refreshes the open-at-login item (nothing to refresh on the headless shell).
inline void refresh_login_item() {}
// Shows the Settings window.
void show(shell::App& app);
// Hides it and tells the Dock.
void hide(const shell::App& app);
void hide_instead_of_closing(const shell::Window& window, const shell::WindowEvent& event);
// A theme change of "setup", "update", "settings" or a host window repaints its background.
void follow_appearance(const shell::Window& window, const shell::WindowEvent& event);

}  // namespace recorder_core::settings
