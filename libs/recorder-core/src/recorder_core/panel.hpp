#pragma once
// Borderless webview panels that float over other applications: building, placing, and where
// the pointer is.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "shell/app.hpp"

namespace recorder_core::panel {

// What shows where the page paints nothing: its theme's background, the dark one, or none.
enum class PanelLook : std::uint8_t { popover = 0, hud = 1, plain = 2 };

struct PanelSpec {
  std::string label;
  std::string page;
  std::string title;
  double width = 0;  // points
  double height = 0;
  double corner_radius = 0;
  PanelLook look = PanelLook::plain;
  bool keyless = false;  // never focused; a keyed panel takes keystrokes and hears its blur
  bool above_menus = false;  // over the other apps' pop-up menus too
};

// Global points, origin at the primary display's top left.
struct PanelFrame {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const PanelFrame&) const = default;
};

// Builds the panel hidden; the shell's error when it cannot. Main thread.
std::expected<shell::Window, std::string> build(shell::App& app, const PanelSpec& wanted);
// Sizes the panel, then moves it, on the main thread; a request that cannot be posted is dropped.
void place(const shell::Window& window, const PanelFrame& frame);
// The pointer in global points; none when it cannot be read.
std::optional<shell::Point> pointer(const shell::App& app);
// The display under the pointer, else the primary one, else none.
std::optional<shell::Display> pointer_display(const shell::App& app);
// A popover panel repaints its material when its theme changes; the others keep theirs.
void follow_theme(const shell::Window& window, const shell::WindowEvent& event);

// Tests only: no panel looks remembered.
void reset_for_tests();

}  // namespace recorder_core::panel
