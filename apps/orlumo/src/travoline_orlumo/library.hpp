#pragma once
// Stand-ins until the library lands: its start-up calls, its window and its tray item.
#include <string>
#include <string_view>

#include "shell/app.hpp"

namespace travoline_orlumo::library {

inline void reclaim_edit(shell::App& app) { (void)app; }
inline void watch_place(shell::App& app) { (void)app; }
inline void window_hidden(shell::App& app, std::string_view label) { (void)app, (void)label; }
inline std::string open_library_item() { return "Open Library"; }
inline void show_library(shell::App& app) {
  if (auto w = app.window("library")) w->focus();
}
// Serves library frames ("qxlib"); none yet.
inline shell::Response serve_frame(shell::App& app, const shell::Request& request) {
  (void)app, (void)request;
  return shell::Response{404, {}, {}};
}

}  // namespace travoline_orlumo::library
