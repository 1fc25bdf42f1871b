#pragma once
// How a guided run compares a recorded text with what it finds.
#include <string>
#include <string_view>

namespace recorder_core::capture::step_check {

// Lower-cased, runs of white space collapsed to one space, none at either end.
std::string folded(std::string_view text);

}  // namespace recorder_core::capture::step_check
