#pragma once
// The made-up values drawn over blurred personal information during a recording. Stand-in
// until data masking lands: each call is only logged.
#include "base/log.hpp"

namespace recorder_core::capture::sample {

// Starts the sample values for a recording, with data masking on or off.
inline void begin(bool data_masking) { base::log::debug("capture::sample::begin {}", data_masking); }
// Drops them when a recording ends or fails to start.
inline void forget() { base::log::debug("capture::sample::forget"); }

}  // namespace recorder_core::capture::sample
