#pragma once
// Stand-in until the panels land: the overlay panel is built hidden.
#include "recorder_core/panel.hpp"

namespace recorder_core::overlay {

inline void install(shell::App& app) {
  (void)panel::build(app, {"overlay", "overlay.html", "Travoline", 44, 204, 22, 0, true});
}

}  // namespace recorder_core::overlay
