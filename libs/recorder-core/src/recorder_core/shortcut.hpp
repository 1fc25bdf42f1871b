#pragma once
// The record and pause shortcuts: the record press shared by the shortcut and the tray's record
// item; stand-ins for registering them until shortcuts land.
#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "recorder_core/startup.hpp"
#include "shell/app.hpp"

namespace recorder_core::shortcut {

enum class Which { record, pause };

// True while the Settings page captures keys for a shortcut: the global shortcuts stand aside.
inline std::atomic<bool> CAPTURING{false};

// Registers the record and pause shortcuts ("register" itself is a C++ keyword).
inline void register_shortcuts(shell::App& app) { (void)app; }
inline void on_shortcut(shell::App& app, std::string_view shortcut) { (void)app, (void)shortcut; }

// The record press, from the tray's record item (`from_menu`) or the record shortcut: idle and
// not counting in, a start; recording, a finish; stopped and not counting in, the armed
// recapture's start or else the review window with no step chosen; counting in, nothing.
void press(shell::App& app, bool from_menu);

// Stand-in until shortcuts land: the shortcut's keys in the shell's key text when it is
// registered; none unless a test set them.
std::optional<std::string> keys_if_registered(Which which);
// Tests only: the keys a shortcut is registered with (none: not registered).
void set_keys_for_tests(Which which, std::optional<std::string> keys);

}  // namespace recorder_core::shortcut

inline recorder_core::startup::Callees::Shortcut recorder_core::startup::Callees::Shortcut::standard() {
  return {.register_shortcuts = shortcut::register_shortcuts};
}
