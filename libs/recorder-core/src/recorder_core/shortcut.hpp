#pragma once
// Stand-in until shortcuts land: no global shortcut is grabbed on the headless shell.
#include <atomic>
#include <string_view>

#include "recorder_core/startup.hpp"
#include "shell/app.hpp"

namespace recorder_core::shortcut {

// True while the Settings page captures keys for a shortcut: the global shortcuts stand aside.
inline std::atomic<bool> CAPTURING{false};

// Registers the record and pause shortcuts ("register" itself is a C++ keyword).
inline void register_shortcuts(shell::App& app) { (void)app; }
inline void on_shortcut(shell::App& app, std::string_view shortcut) { (void)app, (void)shortcut; }

}  // namespace recorder_core::shortcut

inline recorder_core::startup::Callees::Shortcut recorder_core::startup::Callees::Shortcut::standard() {
  return {.register_shortcuts = shortcut::register_shortcuts};
}
