#pragma once
// The review window "main": shown and hidden with the Dock told, hidden instead of closed,
// centred on its display, shrunk to the sent card and back, and its three page commands.
#include <cstdint>
#include <optional>
#include <type_traits>

#include "base/json_fields.hpp"
#include "shell/app.hpp"

namespace recorder_core::commands {
class Bodies;
}

namespace recorder_core::window {

// The payload of "session://review": the draft step the review window is to show, or null.
struct ReviewRequest {
  std::optional<std::uint64_t> at;
};
const base::json::Fields<ReviewRequest>& json_fields(std::type_identity<ReviewRequest>);

// Lets go of an armed recapture, then unminimizes, shows and focuses "main".
void show(const shell::App& app);
// Hides "main" and tells the Dock.
void hide(const shell::App& app);
// A close request on "main" hides it and lets go of an unchanged editing copy.
void hide_instead_of_closing(const shell::Window& window, const shell::WindowEvent& event);
// Centres a window of that logical size on its display.
void place(const shell::Window& window, double width, double height);
// Shrinks "main" to the sent card (sent), or gives it back the size it had.
void fit_review(const shell::App& app, bool sent);

// "open_review", "close_review" and "fit_review".
void register_commands(commands::Bodies& b);

// Tests only: no size kept from before the card.
void reset_for_tests();

}  // namespace recorder_core::window
