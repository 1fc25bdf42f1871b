#pragma once
// Stand-in until Settings lands: the start-up and window-event calls.
#include <optional>

#include "shell/app.hpp"

namespace recorder_core::settings {

// The open-at-login plugin: a launch agent named after the identifier, started with
// "--at-login".
shell::Plugin open_at_login();
// The Settings window's background for the current theme.
void paint_background(shell::App& app);
// Refreshes the open-at-login item (nothing to refresh on the headless shell).
inline void refresh_login_item() {}
// Shows the Settings window.
void show(shell::App& app);
// Hides it; only logged until Settings lands.
void hide(const shell::App& app);
void hide_instead_of_closing(const shell::Window& window, const shell::WindowEvent& event);
void follow_appearance(const shell::Window& window, const shell::WindowEvent& event);

}  // namespace recorder_core::settings
