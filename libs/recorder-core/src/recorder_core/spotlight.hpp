#pragma once
// Stand-in until guided runs land: the card's place is the one a test set, else the bottom
// centre of the first display's visible area; the dimming and the Escape hold are recorded,
// and no spotlight window shows.
#include <cstdint>
#include <optional>
#include <vector>

#include "shell/app.hpp"

namespace recorder_core::spotlight {

namespace geometry {

// Global points, origin at the primary display's top left.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect&) const = default;
};

// A rectangle with a corner radius.
struct Shape {
  Rect rect;
  double radius = 0;
  bool operator==(const Shape&) const = default;
};

// A monitor's whole frame and the part the menu bar and docks leave free.
struct Display {
  Rect frame;
  Rect visible;
  bool operator==(const Display&) const = default;
};

inline constexpr double kCardWidth = 420;
inline constexpr double kCardHeight = 88;

// Where the 420 x 88 card goes beside the target; the primary display comes first in
// `displays`.
Rect card(const std::optional<Shape>& target, const std::optional<Rect>& anchor, const std::vector<Display>& displays);

// Tests only: where `card` puts the card from now on (none: the bottom centre again).
void set_card_for_tests(std::optional<Rect> place);

}  // namespace geometry

// Dims every display but the shape; none removes the dimming. Main thread.
void draw(const shell::App& app, const std::optional<geometry::Shape>& shape);
void clear(const shell::App& app);
// Holds (on) or releases (off) the Escape key for a holder: 1 the pane card, 2 a guided run.
// A release by another holder than the current one does nothing.
void hold(int holder, bool on);
// The holder of the Escape key; 0 for none.
int holder();
// Escape pressed while held: the pane card's holder ends the card.
void escape(const shell::App& app);

// The spotlight overlay's window numbers; a display shot leaves them out.
inline std::vector<std::uint32_t> windows() { return {}; }

// Tests only: what was drawn (none for a clear) and every hold asked for, in order.
std::vector<std::optional<geometry::Shape>> drawn_for_tests();
std::vector<std::pair<int, bool>> holds_for_tests();
void reset_for_tests();

}  // namespace recorder_core::spotlight
