#pragma once
// Stand-in until Settings lands: the start-up and window-event calls.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// A section of Settings, by the name the page opens it at.
struct Section {
  std::string name;
  // Stand-in until Settings lands: the section when the host's section list has one by that
  // name, else none.
  static std::optional<Section> named(std::string_view name);
};
// Stand-in until Settings lands: records the asked section, then shows Settings.
void show_at(shell::App& app, const Section& section);
// Tests only: the sections show_at was asked for, in order, and clearing them.
std::vector<std::string> shown_at_for_tests();
void reset_shown_at_for_tests();
// Hides it and tells the Dock.
void hide(const shell::App& app);
void hide_instead_of_closing(const shell::Window& window, const shell::WindowEvent& event);
// A theme change of "setup", "update", "settings" or a host window repaints its background.
void follow_appearance(const shell::Window& window, const shell::WindowEvent& event);

}  // namespace recorder_core::settings
