#pragma once
// The page commands of the session: its state and steps, start, pause, resume, stop, discard,
// and removing a step while recording.
#include "recorder_core/commands/dispatch.hpp"

namespace recorder_core::session::recording {

// Each worked out on the blocking pool, with its own answer when that task fails.
void register_commands(commands::Bodies& bodies);

}  // namespace recorder_core::session::recording
