#pragma once
// The steps flyout "flyout": a small dark panel beside the recording rail that shows the steps
// taken so far, opened and closed by the user for the rest of the run.
#include <atomic>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/json_fields.hpp"
#include "shell/app.hpp"

namespace recorder_core::commands {
class Bodies;
}

namespace recorder_core::flyout {

inline constexpr std::string_view kLabel = "flyout";
inline constexpr double kWidth = 232;
inline constexpr double kHeight = 304;

// The user wants the flyout open; changed only by `set_open`, kept across recordings.
inline std::atomic<bool> OPEN{false};
// A one-step attempt counts in: the flyout comes up with the rail even when not open.
inline std::atomic<bool> FOR_RECAPTURE{false};
// The panel was built.
inline std::atomic<bool> INSTALLED{false};

// The panel's title, "native.stepsWindow" in the language in use, looked up once.
const std::string& steps_title();

// "panel://steps".
struct Open {
  bool open = false;
  bool operator==(const Open&) const = default;
};
const base::json::Fields<Open>& json_fields(std::type_identity<Open>);

// Builds the panel once, at start-up after the rail; a failure leaves it closed for good.
void install(shell::App& app);
// Opens or closes it (open only once built): shown while the rail shows, hidden when closed;
// tells every window. The value stored. Main thread.
bool set_open(const shell::App& app, bool open);
// Hides the flyout and ends the attempt's claim on it; `OPEN` stays. Any thread.
void hide(const shell::App& app);

// "set_steps_open" and "steps_open".
void register_commands(commands::Bodies& b);

}  // namespace recorder_core::flyout
