#pragma once
// Stand-in until key chords land: the System Settings pane for Input Monitoring.
#include "shell/app.hpp"

namespace recorder_core::capture::chords {

// Opens the Input Monitoring pane beside the calling window; nothing to open yet.
inline void open_shortcut_steps_pane(shell::App& app, const shell::Window& window) {
  (void)app, (void)window;
}

}  // namespace recorder_core::capture::chords
