#pragma once
// What a redacted frame hands to naming: its recognised lines, its marks, and the facts of the
// frame the names are checked against.
#include <cstdint>
#include <functional>
#include <vector>

#include "recorder_core/capture/frame/bounds.hpp"
#include "recorder_core/capture/ocr.hpp"
#include "recorder_core/capture/redact.hpp"
#include "recorder_core/capture/unblurred.hpp"
#include "recorder_core/capture/windows.hpp"

namespace recorder_core::capture::redact {

struct Text {
  std::vector<ocr::Line> lines;  // in the frame's pixels
  std::vector<Mark> marks;
  std::vector<windows::Listed> shown;         // front to back, just after the shot
  std::vector<windows::Listed> shown_around;  // the listings before and after it together
  std::function<bool(std::int32_t)> regular = [](std::int32_t) { return true; };
  frame::DisplayBounds bounds;  // origin and size in points
  double scale = 1;             // pixels per point
  unblurred::Unblurred unblurred;
};

}  // namespace recorder_core::capture::redact

// Recognised text is what the user recorded.
template <>
inline constexpr bool base::log::sensitive<recorder_core::capture::redact::Text> = true;
