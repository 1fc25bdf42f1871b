#pragma once
// Stand-in until the panels land: the steps flyout is built hidden.
#include "recorder_core/panel.hpp"

namespace recorder_core::flyout {

inline void install(shell::App& app) {
  (void)panel::build(app, {"flyout", "flyout.html", "Travoline", 232, 304, 16, 0, true});
}

}  // namespace recorder_core::flyout
