#pragma once
// Stand-in until the review window lands: closing it hides it; showing and hiding it are
// only logged.
#include <cstdint>
#include <optional>
#include <type_traits>

#include "base/json_fields.hpp"
#include "shell/app.hpp"

namespace recorder_core::window {

// The payload of "session://review": the draft step the review window is to show, or null.
struct ReviewRequest {
  std::optional<std::uint64_t> at;
};
const base::json::Fields<ReviewRequest>& json_fields(std::type_identity<ReviewRequest>);

// Shows and focuses the review window "main".
void show(const shell::App& app);
// Hides the review window "main".
void hide(const shell::App& app);

void hide_instead_of_closing(const shell::Window& window, const shell::WindowEvent& event);

}  // namespace recorder_core::window
