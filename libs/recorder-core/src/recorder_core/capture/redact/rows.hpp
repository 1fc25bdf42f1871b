#pragma once
// How two rectangles of a frame stand to each other: on one text row, side by side.
#include <algorithm>

#include "recorder_core/capture/ocr.hpp"

namespace recorder_core::capture::redact {

inline double right_of(const ocr::PixelRect& r) { return r.x + r.width; }
inline double bottom_of(const ocr::PixelRect& r) { return r.y + r.height; }

// Their vertical overlap is at least half the smaller height.
inline bool on_the_same_row(const ocr::PixelRect& a, const ocr::PixelRect& b) {
  const double overlap = std::min(bottom_of(a), bottom_of(b)) - std::max(a.y, b.y);
  return overlap >= 0.5 * std::min(a.height, b.height);
}

// Each one's left edge lies strictly left of the other's right edge.
inline bool overlaps_horizontally(const ocr::PixelRect& a, const ocr::PixelRect& b) {
  return a.x < right_of(b) && b.x < right_of(a);
}

}  // namespace recorder_core::capture::redact
