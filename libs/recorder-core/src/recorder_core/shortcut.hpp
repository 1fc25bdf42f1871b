#pragma once
// The record and pause shortcuts: their keys kept in the preferences and registered with the
// shell's global shortcuts at start-up, presses turned into the recording's actions, a change
// from Settings checked and registered, and what Settings and the tray show of them.
#include <array>
#include <atomic>
#include <condition_variable>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/clock.hpp"
#include "base/json.hpp"
#include "base/json_fields.hpp"
#include "base/names.hpp"
#include "base/seam.hpp"
#include "recorder_core/startup.hpp"
#include "shell/accelerator.hpp"
#include "shell/app.hpp"

namespace recorder_core::commands {
class Bodies;
}

namespace recorder_core::shortcut {

enum class Which { record, pause };
constexpr auto names_of(Which) { return base::names<Which>({{Which::record, "record"}, {Which::pause, "pause"}}); }
inline std::string_view code(Which w) { return base::code_of(w); }
// Exactly "record" or "pause".
base::json::Result<Which> read_which(const base::json::Value& v);

// A key text read as the shell's global shortcuts read it: modifiers and one key, however
// spelled. None for text that is no shortcut.
using Chord = shell::accelerator::Accelerator;
std::optional<Chord> chord_of(std::string_view keys);
// Control, Option or Command is held; Shift alone does not count.
bool has_modifier(const Chord& chord);

// The kept text of one shortcut and its default, read under the preferences' lock.
std::pair<std::string, std::string> kept_keys(Which which);
// The default text (the system words' "recordShortcut" or "pauseShortcut").
std::string default_keys(Which which);

// One registered shortcut: the text in use exactly as kept or sent, its chord, and whether the
// system took the registration.
struct Slot {
  std::string keys;
  Chord chord;
  bool registered = false;
};
// Both slots, absent until start-up registered that shortcut.
struct Held {
  std::array<std::optional<Slot>, 2> slots;
  std::optional<Slot>& operator[](Which w) { return slots[static_cast<std::size_t>(w)]; }
  const std::optional<Slot>& operator[](Which w) const { return slots[static_cast<std::size_t>(w)]; }
};
struct Guarded {
  std::mutex mutex;
  Held held;
};
// `HELD`'s slots, and `ASKED_FOR`, woken once start-up stored both.
Guarded& HELD();
std::condition_variable_any& ASKED_FOR();

// True while the Settings page captures keys for a shortcut: the global shortcuts stand aside.
inline std::atomic<bool> CAPTURING{false};

// One shortcut as Settings shows it; an absent slot is its default, not registered.
struct Keys {
  std::string keys;
  bool registered = false;
  bool operator==(const Keys&) const = default;
};
struct Shortcuts {
  Keys record;
  Keys pause;
  bool operator==(const Shortcuts&) const = default;
};
const base::json::Fields<Keys>& json_fields(std::type_identity<Keys>);
const base::json::Fields<Shortcuts>& json_fields(std::type_identity<Shortcuts>);

enum class ShortcutError { NotAShortcut, NeedsAModifier, TheOtherOne, Taken };
constexpr auto names_of(ShortcutError) {
  return base::names<ShortcutError>({{ShortcutError::NotAShortcut, "notAShortcut"},
                                     {ShortcutError::NeedsAModifier, "needsAModifier"},
                                     {ShortcutError::TheOtherOne, "theOtherOne"},
                                     {ShortcutError::Taken, "taken"}});
}
inline std::string_view code(ShortcutError e) { return base::code_of(e); }

// Registers both kept shortcuts at start-up ("register" itself is a C++ keyword); a kept text
// that is no shortcut with a modifier gives way to the default, and a default that is none
// stops the program.
void register_shortcuts(shell::App& app);
// A press of a registered chord, from the global shortcuts, on the main thread.
void on_shortcut(shell::App& app, std::string_view shortcut);

// The record press, from the tray's record item (`from_menu`) or the record shortcut: idle and
// not counting in, a start; recording, a finish; stopped and not counting in, the armed
// recapture's start or else the review window with no step chosen; counting in, nothing.
void press(shell::App& app, bool from_menu);

// Changes one shortcut, on the main thread; a refusal changes nothing.
std::expected<Shortcuts, ShortcutError> set_shortcut(shell::App& app, Which which, std::string_view keys);

// Both shortcuts as they stand; `shown_from` for slots the caller has locked.
Shortcuts shown();
Shortcuts shown_from(const Held& held);
// Waits until both slots are stored or `limit` passed on the clock, then answers `shown_from`.
Shortcuts answered(Guarded& guarded, std::condition_variable_any& asked_for, base::clock::Duration limit);

// The key text of a registered shortcut, else none (the tray shows it beside its item).
std::optional<std::string> keys_if_registered(Which which);

// "shortcuts", "set_shortcut", "capturing_shortcut" and the "Which" argument.
void register_commands(commands::Bodies& b);

base::Seam<base::clock::Clock>& clock_seam();

// Tests only: the default texts in place of the system words' (none: theirs again).
void set_defaults_for_tests(std::optional<std::pair<std::string, std::string>> defaults);
// Tests only: a slot registered with `keys`, or absent.
void set_keys_for_tests(Which which, std::optional<std::string> keys);
// Tests only: both slots absent, nothing capturing.
void reset_for_tests();

}  // namespace recorder_core::shortcut

inline recorder_core::startup::Callees::Shortcut recorder_core::startup::Callees::Shortcut::standard() {
  return {.register_shortcuts = shortcut::register_shortcuts};
}
