#pragma once
// Capture feedback into the session: dropped clicks, and ending a recording on behalf of a
// capture thread. Stand-ins until that feedback lands: each call is only logged.
#include <cstdint>
#include <optional>

#include "recorder_core/session/recording.hpp"
#include "shell/app.hpp"

namespace recorder_core::session::recording {

// Counts `count` clicks dropped for the reason.
void report_dropped(const shell::App& app, DropReason reason, std::uint64_t count);
// Ends the recording for the reason on a thread of its own.
void close_elsewhere(const shell::App& app, EndReason reason);
// Ends the recording for the reason on a thread of its own, through `stop_if`; true when that
// thread started.
bool close_for(const shell::App& app, std::uint64_t generation, EndReason reason);
// Stops the recording for the reason only while it records the target watched since
// `generation`; the stopped recording's snapshot.
std::optional<SessionSnapshot> stop_if(const shell::App& app, std::uint64_t generation, EndReason reason);

}  // namespace recorder_core::session::recording
