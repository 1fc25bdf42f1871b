#pragma once
// Stand-in until the Dock presence lands: which windows keep a Dock icon.
#include <optional>
#include <string_view>

#include "shell/app.hpp"

namespace recorder_core::dock {

// Regular for a Dock window ("main", "setup", "update", "settings", the host's own), else
// Accessory.
shell::ActivationPolicy presence(std::optional<std::string_view> label);
// Activates the app and brings its open Dock windows to the front; false when none is open.
bool bring_forward(shell::App& app);
// The policy follows the open Dock windows.
void settle(shell::App& app);
void put_back_on_focus(const shell::Window& window, const shell::WindowEvent& event);

}  // namespace recorder_core::dock
