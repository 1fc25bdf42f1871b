#pragma once
// One-step attempts on the draft: what is left of a recapture once it is settled.
#include "recorder_core/session/recording.hpp"

namespace recorder_core::session::recording {

// Drops the step the last recapture replaced, for good: its frame files are deleted and its
// seq joins the draft's removed ones (a failed deletion leaves both as they were).
void settle_recapture(Recording& recording);

}  // namespace recorder_core::session::recording
