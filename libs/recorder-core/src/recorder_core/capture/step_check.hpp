#pragma once
// How a guided run compares a recorded text with what it finds.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace recorder_core::capture::step_check {

// Lower-cased, runs of white space collapsed to one space, none at either end.
std::string folded(std::string_view text);

// The last observed press or chord (ms since the Unix epoch), and how many were observed.
inline std::atomic<std::uint64_t> LAST_PRESS_MS{0};
inline std::atomic<std::uint64_t> PRESSES{0};

}  // namespace recorder_core::capture::step_check
