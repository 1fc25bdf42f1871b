#pragma once
// One-step attempts on the draft: arming one for a place the page named, starting it like a
// recording after a count-in that a stop may cut short, placing its step when it stops, and
// keeping, undoing or retaking a recaptured step.
#include <cstdint>
#include <optional>
#include <variant>

#include "recorder_core/commands/dispatch.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/session/recording/edit.hpp"
#include "recorder_core/window.hpp"
#include "shell/app.hpp"

namespace recorder_core::session::recording {

// The place a page command names for an attempt.
struct AttemptTarget {
  // A new step after step `after` (at the start without one), `at` of its text steps before it.
  struct Here {
    std::optional<std::uint64_t> after;
    std::uint64_t at = 0;
  };
  // Step `index` recorded again.
  struct Step {
    std::uint64_t index = 0;
  };
  // A real step in place of the text step `seq`.
  struct TextStep {
    std::uint64_t seq = 0;
  };
  std::variant<Here, Step, TextStep> where;
};

// `arm_recapture` on the blocking pool; refused with the nothing-to-recapture words when that
// task fails.
StartOutcome armed_for(const shell::App& app, AttemptTarget target);
// Arms an attempt on the stopped draft; the next start of any kind starts it.
StartOutcome arm_recapture(const shell::App& app, const AttemptTarget& target);
// Starts the armed attempt: its count-in, then recording until its one step is in.
StartOutcome recapture_now(const shell::App& app);
// Turns the stopped session of the recording the caller holds into a recording for its
// attempt; false, and the attempt dropped, unless it was stopped.
bool reopen_marked(Recording& recording);
// After an attempt that was cancelled or did not start: the review is shown at its anchor.
void the_recapture_came_to_nothing(const shell::App& app, std::optional<std::uint64_t> anchor);
// Drops an armed attempt that has not started and tells the state; where the review is to
// show (its anchor), none when no attempt was armed.
std::optional<window::ReviewRequest> let_go_of_armed(const shell::App& app);

// Inside the stop, holding the recording: the attempt's first step placed in the draft, the
// others thrown away.
void place_attempt(Recording& recording, const Attempt& attempt);

// Drops the step the last recapture replaced, for good: its frame files are deleted and its
// seq joins the draft's removed ones (a failed deletion leaves both as they were).
void settle_recapture(Recording& recording);
// Puts the replaced step back in place of its recapture.
Edited undo_recaptured();
// Discards the recording; a recording made to recapture a workspace step hands its link back.
DiscardOutcome retake_now(const shell::App& app);

// "recapture_step", "record_step_here", "record_text_step", "keep_recapture",
// "undo_recapture", "retake_recapture", "cancel_attempt".
void register_attempt_commands(commands::Bodies& bodies);

}  // namespace recorder_core::session::recording
