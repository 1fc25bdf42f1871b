#pragma once
// Pause, resume, stop and discard: the session moved from recording to paused and back, to
// stopped with its draft, and from any phase back to idle.
#include <mutex>
#include <optional>
#include <string>

#include "recorder_core/session/recording.hpp"
#include "shell/app.hpp"

namespace recorder_core::session::recording {

// Pauses a recording that is not paused; the snapshot, and no event otherwise.
SessionSnapshot pause_now(const shell::App& app);
// Resumes a paused recording; a tap that does not come back leaves it paused and ends it
// with "captureLost".
SessionSnapshot resume_now(const shell::App& app);
// Stops, holding `turn` (released at the end): a recording becomes the stopped draft, its
// manifest written, the review shown; `reason` is none for the user's own stop. Idle or
// stopped, only the state is told and the overlay hidden.
SessionSnapshot stop_in_turn(std::unique_lock<std::mutex> turn, const shell::App& app,
                             std::optional<EndReason> reason);
// Back to idle from any phase, the recording's folder deleted; "problem" is why it could not be.
DiscardOutcome discard_now(const shell::App& app);
// A recording the caller has locked made idle and empty: no steps, draft or claim, PHASE,
// PAUSED and the counters at rest. Its store stays.
void to_idle(Recording& recording);
// The data part of a discard on a recording the caller has locked: no tap, hook or event.
// Why the folder could not be deleted, or none.
std::optional<std::string> throw_away(Recording& recording);

}  // namespace recorder_core::session::recording
