#pragma once
// The frames of the recording: discarding them, and serving them to the pages.
#include <cstdint>

#include "shell/app.hpp"

namespace recorder_core::capture::step {

// Empties the in-memory frames of the recording and starts a new generation, voiding work
// still under way. Until the frame store lands it only counts its calls.
void discard_frames();
// How often discard_frames ran in this process (tests).
std::uint64_t discard_frames_calls();

// Stand-in until capture lands: no frames to serve yet.
inline shell::Response serve_frame(shell::App& app, const shell::Request& request) {
  (void)app, (void)request;
  return shell::Response{404, {}, {}};
}

}  // namespace recorder_core::capture::step
