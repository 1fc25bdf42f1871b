#pragma once
// Stand-in until the application menu lands: an empty menu.
#include <string_view>

#include "shell/app.hpp"

namespace recorder_core::main_menu {

inline shell::Menu build(shell::App& app) {
  (void)app;
  return {};
}
inline void on_menu(shell::App& app, std::string_view id) { (void)app, (void)id; }

}  // namespace recorder_core::main_menu
