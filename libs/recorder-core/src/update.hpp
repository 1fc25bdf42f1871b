#pragma once
// Stand-in until updates land: no update address is configured, so nothing is scheduled.
#include "shell/app.hpp"

namespace recorder_core::update {

// Sets the updater's endpoints when an update address is known (none yet).
inline void configure(shell::Context& context) { (void)context; }
// Starts the update schedule when an update address is known (none yet).
inline void start(shell::App& app) { (void)app; }
// Records "later" for the offered update and hides the update window.
inline void later(shell::App& app) {
  if (auto w = app.window("update")) w->hide();
}

}  // namespace recorder_core::update
