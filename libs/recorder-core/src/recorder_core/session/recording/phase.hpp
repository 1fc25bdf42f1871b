#pragma once
// The phase of the one recording: idle, recording (with a paused flag) or stopped.
#include <cstdint>

namespace recorder_core::session::recording {

enum class Phase : std::uint8_t { idle = 0, recording = 1, stopped = 2 };

}  // namespace recorder_core::session::recording
