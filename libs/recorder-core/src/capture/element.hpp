#pragma once
// The control a step acted on: its rectangle on screen, and the one text-cutting helper.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace recorder_core::capture::element {

// Global screen points, origin at the main display's top-left corner, y downward; taken as
// the application reports it, never clamped or rounded.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect&) const = default;
};

// White space (Unicode White_Space) collapsed to single spaces and trimmed; none when nothing
// is left; longer than `width` characters: its first `width` - 1 characters and "…" ("…"
// alone for a width of 0 or 1).
std::optional<std::string> clean_to(std::string_view text, std::size_t width);

}  // namespace recorder_core::capture::element
