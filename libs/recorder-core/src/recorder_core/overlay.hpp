#pragma once
// The recording rail "overlay": a narrow dark panel at the right edge of the pointer's display
// while a recording runs, its placement (which places the steps flyout beside it), the count-in
// announced when a recording starts, and the preference that decides whether it shows.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "base/clock.hpp"
#include "base/json_fields.hpp"
#include "recorder_core/panel.hpp"
#include "shell/app.hpp"

namespace recorder_core::commands {
class Bodies;
}

namespace recorder_core::overlay {

inline constexpr std::string_view kLabel = "overlay";
inline constexpr double kWidth = 44;
inline constexpr double kHeight = 204;

// The panel was built.
inline std::atomic<bool> INSTALLED{false};

// The panel's title, "native.recordingWindow" in the language in use, looked up once.
const std::string& recording_title();

// The payload of "session://countdown".
struct Countdown {
  std::uint64_t ms = 0;
};
const base::json::Fields<Countdown>& json_fields(std::type_identity<Countdown>);

inline constexpr base::clock::Duration kCountIn = std::chrono::seconds(3);

// Builds the panel once at start-up, before the flyout and home panels.
void install(shell::App& app);
// The "railShown" preference.
bool shown();

// Where the rail and the flyout stand on a display: 12 points in from its right edge, centred
// vertically, the flyout 8 points to the rail's left and 50 points higher.
struct Placed {
  panel::PanelFrame rail;
  panel::PanelFrame flyout;
  bool operator==(const Placed&) const = default;
};
Placed placed_on(const shell::Display& display);

// Shows the rail on the pointer's display, and the flyout beside it when it is wanted. Nothing
// while the preference keeps the rail hidden. Any thread.
void show(const shell::App& app);
// Hides the rail, the flyout and the screen outline. Any thread.
void hide(const shell::App& app);
// Tells the pages a count-in starts, shows the rail, and answers how long the count-in runs.
base::clock::Duration count_in(const shell::App& app);
// Saves the preference and, while recording, applies it at once (the outline stays).
void set_rail_shown(const shell::App& app, bool shown);

// "set_rail_shown".
void register_commands(commands::Bodies& b);

}  // namespace recorder_core::overlay
