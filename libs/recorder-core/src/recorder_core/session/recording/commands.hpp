#pragma once
// The page commands that read the session: its state and its steps.
#include "recorder_core/commands/dispatch.hpp"

namespace recorder_core::session::recording {

// "session_state" and "session_steps", each worked out on the blocking pool, and again on the
// command's own task when that fails.
void register_commands(commands::Bodies& bodies);

}  // namespace recorder_core::session::recording
