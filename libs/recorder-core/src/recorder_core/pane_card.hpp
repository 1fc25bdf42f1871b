#pragma once
// Stand-in until the pane card lands: it hides when the window it came from closes.
#include "base/log.hpp"
#include "shell/app.hpp"

namespace recorder_core::pane_card {

// Hides the card shown over System Settings; only logged until the card lands.
inline void hide(const shell::App& app) {
  (void)app;
  base::log::debug("pane_card::hide");
}

inline void follow_origin(const shell::Window& window, const shell::WindowEvent& event) {
  if (event.kind != shell::WindowEvent::Kind::close_requested) return;
  if (window.label() != "setup" && window.label() != "settings") return;
  if (auto app = window.app())
    if (auto card = app->window("pane-card")) card->hide();
}

}  // namespace recorder_core::pane_card
