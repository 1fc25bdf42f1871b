#pragma once
// A permission trip: after the press for a grant, it follows the system's prompt, a password
// dialog and System Settings coming to the front, then opens the grant's pane; it tells the
// page how far it came and marks the pane card as asking or opened.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/clock.hpp"
#include "base/names.hpp"
#include "base/seam.hpp"
#include "recorder_core/session/readiness/answer.hpp"
#include "recorder_core/system_settings.hpp"
#include "shell/app.hpp"

namespace recorder_core::grant_trip {

// The trip generation: a trip runs while the counter keeps its number; a newer trip ends it.
inline std::atomic<std::uint64_t> TRIP{0};

// One flag per grant: first Screen Recording, then Accessibility. RESET_HERE: reset by this
// process and not asked for since; CLEARED: this process reset the grant's entry once.
inline std::array<std::atomic<bool>, 2> RESET_HERE{};
inline std::array<std::atomic<bool>, 2> CLEARED{};

inline std::size_t slot(session::readiness::Grant grant) {
  return grant == session::readiness::Grant::screenRecording ? 0 : 1;
}

// How far a trip has come, as the page is told.
enum class Phase { asking, opened, ended, unlisted };
constexpr auto names_of(Phase) {
  return base::names<Phase>({{Phase::asking, "asking"},
                             {Phase::opened, "opened"},
                             {Phase::ended, "ended"},
                             {Phase::unlisted, "unlisted"}});
}
inline std::string_view code(Phase phase) { return base::code_of(phase); }

// The system prompt last seen, and its window's number.
struct Prompt {
  std::optional<session::readiness::Grant> grant;
  std::uint32_t window = 0;
  bool operator==(const Prompt&) const = default;
};
struct PromptHeld {
  std::mutex mutex;
  Prompt prompt;
};
inline PromptHeld PROMPT;

// Where a trip stands.
struct Stage {
  enum class Kind { waitingForPrompt, prompting, promptGone, readyToOpen };
  Kind kind = Kind::readyToOpen;
  // promptGone: since when System Settings was seen active after the prompt went, and when it went.
  std::optional<base::clock::Duration> active_since;
  base::clock::Duration gone_at{};
  bool operator==(const Stage&) const = default;
};
enum class Action { sawPrompt, openPane, giveUp, unlisted };
using Next = std::variant<Stage, Action>;

// One step of the trip at `elapsed` since it started, from what the look saw.
Next next(const Stage& stage, base::clock::Duration elapsed, const system_settings::Flags& flags, bool reset);

// Keeps the grant and the first permission prompt among `windows`; nothing when none shows.
void remember_prompt(session::readiness::Grant grant, const std::vector<system_settings::SeenWindow>& windows);

// Starts a trip on a thread of its own, ending every older one. `card` is the pane card put up
// for the press, if any.
void start(const shell::App& app, session::readiness::Grant grant, std::string_view pane, bool prompted, bool reset,
           const shell::Channel& phases, std::optional<std::uint64_t> card);

// The trip's end on the main thread: opens the pane unless the trip was superseded or a
// recording is under way.
void open_on_main(const shell::App& app, std::optional<std::uint64_t> card, std::string_view pane,
                  std::uint64_t trip, const shell::Channel& phases);

base::Seam<base::clock::Clock>& clock_seam();

// A trip's start as asked for, kept for tests.
struct Started {
  session::readiness::Grant grant;
  std::string pane;
  bool prompted = false;
  bool reset = false;
  std::uint64_t channel = 0;
  std::optional<std::uint64_t> card;
  bool operator==(const Started&) const = default;
};
// Tests only: the trips started since the last reset; with `held`, a start is only kept.
std::vector<Started> starts();
void hold_for_tests(bool held);
// Tests only: trip threads still running.
int trips_for_tests();
void reset_for_tests();

}  // namespace recorder_core::grant_trip
