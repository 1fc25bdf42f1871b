#pragma once
// The application menu of the menu bar and its event handler.
#include <string_view>

#include "shell/app.hpp"

namespace recorder_core::main_menu {

inline constexpr std::string_view UPDATES_ID = "travoline.app.updates";
inline constexpr std::string_view SETTINGS_ID = "travoline.app.settings";
inline constexpr std::string_view QUIT_ID = "travoline.app.quit";

// The Settings item's words, looked up once.
const std::string& settings_label();

// The application, Edit and Window submenus.
shell::Menu build(shell::App& app);
void on_menu(shell::App& app, std::string_view id);

}  // namespace recorder_core::main_menu
