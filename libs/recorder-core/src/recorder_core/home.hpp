#pragma once
// Stand-in until the home panel lands: opening, settling at launch and dismissal on blur.
#include "shell/app.hpp"

namespace recorder_core::home {

// Opens the home panel (the Settings window when there is none).
void open(shell::App& app);
// Settles the launch surface: the application layer's choice, else the home panel unless
// quiet. The headless shell has no tray icon to wait for, so it settles at once.
void settle(shell::App& app, bool quiet);
void dismiss_on_blur(const shell::Window& window, const shell::WindowEvent& event);
// Hides the home panel; only logged until the panel lands.
void hide(const shell::App& app);
// Fits the home panel to its content (with the card or without); true when it was resized.
// No panel layout yet: nothing is resized.
inline bool fit_home(shell::App& app, bool card) { return (void)app, (void)card, false; }

}  // namespace recorder_core::home
