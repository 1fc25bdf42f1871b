#pragma once
// A rectangle of the global screen space: points, origin at the main display's top-left
// corner, y growing downwards. Displays, windows and captured areas all use it.
namespace recorder_core::capture::frame {

struct DisplayBounds {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const DisplayBounds&) const = default;
};

}  // namespace recorder_core::capture::frame
