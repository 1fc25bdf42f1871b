#pragma once
// Capture feedback into the session: late facts about recent steps, dropped clicks and their
// two automatic ends, ending a recording on behalf of a capture thread, and three services
// around the live steps. The capture threads call these holding no lock of the session.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "recorder_core/capture/element.hpp"
#include "recorder_core/capture/outcome.hpp"
#include "recorder_core/session/draft.hpp"
#include "recorder_core/session/manifest/records.hpp"
#include "recorder_core/session/recording.hpp"
#include "shell/app.hpp"

namespace recorder_core::session::recording {

// How long feedback that came before its step waits for it.
inline constexpr std::uint64_t kParkedForMs = 10'000;
// Screenshot failures in a row that end the recording.
inline constexpr std::uint64_t kFailuresInARow = 3;

// What a click opened, reported by the outcome watcher for the press at `since`; parked for
// the step not recorded yet.
void outcome_seen(const shell::App& app, std::uint64_t since, capture::outcome::Outcome outcome, double x,
                  double y);
// The state a click left a switch in; dropped when no step matches.
void switch_seen(const shell::App& app, std::uint64_t since, capture::element::SwitchState state, double x,
                 double y);
// The press at (x, y) was the start of a drag that ended on `place`.
void drag_ended(const shell::App& app, std::optional<std::string> place, bool moved, double x, double y);
// A press that makes the last click a double or triple click; true when the last step took
// it (the caller makes no step of it).
bool upgrade_last(const shell::App& app, double x, double y, const state::Press& press, std::uint64_t at);

// Feedback parked before the step just appended, applied to it (RECORDING held): the changed
// step, or none.
std::optional<state::SessionStep> apply_parked(Recording& recording, const state::SessionStep& appended);

// Counts `count` clicks dropped for the reason; falling behind, or three screenshots failing
// in a row, ends the recording. No lock taken.
void report_dropped(const shell::App& app, DropReason reason, std::uint64_t count);
// Ends the recording for the reason on a thread of its own; the first of racing requests
// wins, and nothing happens unless recording.
void close_elsewhere(const shell::App& app, EndReason reason);
// The display went away and capture with it: the recording ends as "captureLost", after any
// stop already under way, and this waits for that, at most the time given, as the process
// ends next.
void end_for_lost_display(const shell::App& app, std::chrono::milliseconds at_most);
// Starts a thread that stops the recording for the target watcher of that generation; true
// when it started.
bool close_for(const shell::App& app, EndReason reason, std::uint64_t generation);
// Stops the recording with the reason when it still records and the watcher's generation is
// still the target's; the stopped snapshot, or none.
std::optional<SessionSnapshot> stop_if(std::uint64_t generation, const shell::App& app, EndReason reason);

// The frame file behind a frame id, for frames no longer in memory.
std::optional<std::filesystem::path> frame_path_for(std::string_view id);
// The recording's id and its tie, for step checks while recording and not paused.
std::optional<std::pair<std::string, std::optional<manifest::Linked>>> checked();
// Removes a step while recording (or paused): its frame deleted, its seq removed for good;
// the steps after it, or "nothingToEdit", "noSuchStep", "frameNotDeleted".
std::expected<std::vector<draft::DraftStep>, draft::DraftError> remove_while_recording(std::uint64_t seq);

// Tests only: waits until every closing thread has ended.
void wait_for_closers_for_tests();

}  // namespace recorder_core::session::recording
