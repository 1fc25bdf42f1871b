#include "recorder_core/capture/step_check.hpp"

#include "base/unicode.hpp"

namespace recorder_core::capture::step_check {

std::string folded(std::string_view text) {
  const std::string lowered = base::unicode::to_lower(text);
  std::string out;
  for (auto word : base::unicode::split_white_space(lowered)) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

}  // namespace recorder_core::capture::step_check
