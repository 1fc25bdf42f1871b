#pragma once
// Stand-ins until the library lands: its start-up calls, its window and its tray item.
#include <string>
#include <string_view>

#include "recorder_core/app_window.hpp"
#include "recorder_core/words/words.hpp"
#include "shell/app.hpp"

namespace travoline_orlumo::library {

// A library's content or set changed: every window hears "library://changed" with null.
inline void changed(const shell::App& app) { app.emit("library://changed", nullptr); }
inline void reclaim_edit(shell::App& app) { (void)app; }
inline void watch_place(shell::App& app) { (void)app; }
inline void window_hidden(shell::App& app, std::string_view label) { (void)app, (void)label; }
// The tray item's text, in the language in use when the menu is built.
inline std::string open_library_item() { return recorder_core::words::t("native.openLibrary"); }
// Shows the library window, built on first use.
inline void show_library(shell::App& app) { (void)recorder_core::app_window::show(app, "library"); }

// Serves library frames ("qxlib"); none yet.
inline shell::Response serve_frame(shell::App& app, const shell::Request& request) {
  (void)app, (void)request;
  return shell::Response{404, {}, {}};
}

}  // namespace travoline_orlumo::library
