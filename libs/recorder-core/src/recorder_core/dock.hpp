#pragma once
// Dock presence: the activation policy follows the application's open windows. On Linux there
// is no Dock: the policy is only recorded, and a Dock click is a second launch.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.hpp"

namespace recorder_core::dock {

// One counted window.
struct Open {
  std::string label;
  bool minimized = false;
  bool operator==(const Open&) const = default;
};

// "main", "settings", "setup", "update", then the host's own windows in host order.
std::vector<std::string> dock_labels();

// Regular for a Dock label, else accessory.
shell::ActivationPolicy presence(std::optional<std::string_view> label);
// Before a Dock-labelled window shows: it counts again, and the policy is regular.
void before_showing(const shell::App& app, std::string_view label);
// Shows a Dock-labelled window in front: the Dock first, then un-minimised, shown and focused.
void show_in_front(const shell::App& app, const shell::Window& window);
// After a Dock-labelled window was hidden by the application: it no longer counts even while
// minimized; the Dock settles on the main thread.
void after_hiding(const shell::App& app, std::string_view label);
// The open windows, in Dock-label order: visible, or minimized and not taken down.
std::vector<Open> open_windows(const shell::App& app);
void settle(const shell::App& app);
// A Dock click (a second launch on Linux); false when no window is open.
bool bring_forward(shell::App& app);
// A focused window counts again.
void put_back_on_focus(const shell::Window& window, const shell::WindowEvent& event);

// Whether the application took that window down (tests).
bool taken_down(std::string_view label);
// Tests only: nothing taken down.
void reset_for_tests();

}  // namespace recorder_core::dock
