#pragma once
// Stand-in until the panels land: the steps flyout is built hidden.
#include <atomic>

#include "recorder_core/panel.hpp"

namespace recorder_core::flyout {

// Set by the start of a one-step attempt: showing the overlay shows the steps flyout with it
// until the flyout is hidden.
inline std::atomic<bool> FOR_RECAPTURE{false};

// Stand-in until the flyout lands: the steps flyout is open.
inline std::atomic<bool> OPEN{false};
// Stand-in: opens or closes the steps flyout (only the flag, and the tray told).
inline void set_open(const shell::App& app, bool open) {
  OPEN.store(open);
  app.emit("panel://steps", nullptr);
}

inline void install(shell::App& app) {
  (void)panel::build(app, {"flyout", "flyout.html", "Travoline", 232, 304, 16, panel::PanelLook::hud, true});
}

}  // namespace recorder_core::flyout
