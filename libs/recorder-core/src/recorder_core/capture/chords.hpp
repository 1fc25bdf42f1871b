#pragma once
// Key chords as steps: the preference, the Input Monitoring permission it needs, and the
// System Settings pane for it.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "shell/app.hpp"

namespace recorder_core::capture::chords {

// The System Settings pane for Input Monitoring.
inline constexpr std::string_view kListenEventPane =
    "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_ListenEvent";

// Opens the Input Monitoring pane with its card beside the calling window, from the main
// thread; nothing while a count-in or a recording runs.
void open_shortcut_steps_pane(shell::App& app, const shell::Window& window);

// A key press is a chord while Control or Command is held.
inline constexpr std::uint64_t kChordFlags = 0x140000;
inline bool is_chord(std::uint64_t flags) { return (flags & kChordFlags) != 0; }

// The text a step shows for a key code; none for keys without one (modifiers, the keypad).
std::optional<std::string_view> keycap(std::uint16_t code);
// Every code with a keycap, ascending.
std::vector<std::pair<std::uint16_t, std::string_view>> keycaps();

// The answer about key-chord steps: the preference, and whether input may be listened to.
struct ShortcutSteps {
  bool on = false;
  bool granted = false;
  bool operator==(const ShortcutSteps&) const = default;
};
base::json::Ordered to_json(const ShortcutSteps& s);  // "on", then "granted"

// Whether key chords become steps now (any thread).
bool now();
// The preference and the permission, asked without a prompt.
ShortcutSteps shortcut_steps();
// Sets the preference (a failed save holds for this run), asks for the permission when on,
// withdraws it when off, and answers what holds afterwards.
ShortcutSteps set_shortcut_steps(const shell::App& app, bool on);

namespace platform {
// Withdraws the input-listening grant of the application; a failure is ignored.
void forget(std::string_view bundle_id);
}  // namespace platform

}  // namespace recorder_core::capture::chords
