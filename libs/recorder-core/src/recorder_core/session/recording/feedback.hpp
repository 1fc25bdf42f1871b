#pragma once
// Capture feedback into the session: dropped clicks, and ending a recording on behalf of a
// capture thread. Stand-ins until that feedback lands: each call is only logged.
#include <cstdint>

#include "recorder_core/session/recording.hpp"
#include "shell/app.hpp"

namespace recorder_core::session::recording {

// Counts `count` clicks dropped for the reason.
void report_dropped(const shell::App& app, DropReason reason, std::uint64_t count);
// Ends the recording for the reason on a thread of its own.
void close_elsewhere(const shell::App& app, EndReason reason);

}  // namespace recorder_core::session::recording
