#pragma once
// Stand-in until the pane card lands: it hides when the window it came from closes, and
// showing it over System Settings shows nothing.
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/log.hpp"
#include "recorder_core/session/readiness/answer.hpp"
#include "shell/app.hpp"

namespace recorder_core::pane_card {

// Hides the card shown over System Settings; only logged until the card lands.
inline void hide(const shell::App& app) {
  (void)app;
  base::log::debug("pane_card::hide");
}

// The card's number, or none when no card is shown.
inline std::optional<std::uint32_t> over_system_settings(const shell::App& app, std::string_view origin,
                                                         session::readiness::Grant grant) {
  (void)app;
  base::log::debug("pane_card::over_system_settings {} {}", origin, session::readiness::code(grant));
  return std::nullopt;
}

inline void follow_origin(const shell::Window& window, const shell::WindowEvent& event) {
  if (event.kind != shell::WindowEvent::Kind::close_requested) return;
  if (window.label() != "setup" && window.label() != "settings") return;
  if (auto app = window.app())
    if (auto card = app->window("pane-card")) card->hide();
}

}  // namespace recorder_core::pane_card
