#pragma once
// Text recognised in a picture: lines with their rectangles in that picture's pixels.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/log.hpp"

namespace recorder_core::capture::ocr {

// Top-left corner and size in pixels, y growing downwards; fractional.
struct PixelRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const PixelRect&) const = default;
};

// One reading of a line: its text and one optional box per range the caller asked for.
struct Reading {
  std::string text;
  std::vector<std::optional<PixelRect>> boxes;
  bool operator==(const Reading&) const = default;
};

struct Line {
  std::string text;  // the best candidate
  std::vector<std::optional<PixelRect>> boxes;
  std::vector<std::pair<std::string, std::vector<std::optional<PixelRect>>>> alternatives;
  PixelRect bounds;
  PixelRect tile;  // the region of the picture the line was read in

  // The main reading first, then each alternative in the recogniser's order.
  std::vector<Reading> readings() const;
  // The same line with every rectangle scaled: x and width by sx, y and height by sy.
  Line scaled(double sx, double sy) const;
  bool operator==(const Line&) const = default;
};

// Stand-in until the recogniser lands: nothing to warm up, so the call is only logged.
inline void warm_up() { base::log::debug("capture::ocr::warm_up"); }

}  // namespace recorder_core::capture::ocr

// Recognised text is what the user recorded.
template <>
inline constexpr bool base::log::sensitive<recorder_core::capture::ocr::Reading> = true;
template <>
inline constexpr bool base::log::sensitive<recorder_core::capture::ocr::Line> = true;
