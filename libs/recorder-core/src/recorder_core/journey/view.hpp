#pragma once
// What the run card is shown and what it sends back.
namespace recorder_core::journey {

// Points, in card coordinates: from the top-left corner of the display the card covers.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect&) const = default;
};

}  // namespace recorder_core::journey
