#pragma once
// The spotlight: every display dimmed but for a rounded cut-out around one control, a glowing
// halo around the cut-out, a 420 x 88 card placed beside the control, and the Escape key held
// for whoever shows it (the card over System Settings, or a guided run).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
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

// A rectangle with a corner radius: the spot left undimmed.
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

// What one display shows. The cut-out and the halo are local to the display with the origin at
// its bottom left; the bounds are global, as given.
struct Mask {
  std::optional<Shape> cut_out;
  std::optional<Shape> halo;
  Rect bounds;
  bool operator==(const Mask&) const = default;
};

inline constexpr double kCardWidth = 420;
inline constexpr double kCardHeight = 88;

// One mask per display, in the displays' order.
std::vector<Mask> masks(const std::vector<Rect>& displays, const Shape& spot);

// Where the 420 x 88 card goes beside the spot (and beside `anchor`, the window the spot lives
// in, when given); the primary display comes first in `displays`.
Rect card(const std::optional<Shape>& spot, const std::optional<Rect>& anchor, const std::vector<Display>& displays);

}  // namespace geometry

// The numbers of every dim window made (those that fit 32 bits), in order of making; never
// emptied.
struct Numbers {
  std::mutex mutex;
  std::vector<std::uint32_t> list;
};
inline Numbers NUMBERS;

// The Escape key's grab: taken, or refused (not asked again until its holder lets it go).
struct Escape {
  bool registered = false;
  bool failed = false;
};
struct EscapeHeld {
  std::mutex mutex;
  Escape state;
};
inline EscapeHeld ESCAPE;

// Who holds the Escape key: 0 none, 1 the card over System Settings, 2 a guided run. Changed
// only under ESCAPE; the key's handler reads it without.
inline std::atomic<std::uint8_t> HOLDER{0};

inline constexpr const char* kEscapeKey = "Escape";

// Main thread (nothing elsewhere): dims every active display around the spot; none hides every
// dim window.
void draw(const shell::App& app, const std::optional<geometry::Shape>& spot);
// Main thread: hides every dim window.
void clear(const shell::App& app);

// Takes (on) or lets go (off) of the Escape key for a holder. On the main thread the work is
// handed to a thread of its own, in the order asked, and this returns at once: the grab may
// wait for the main loop.
void hold(const shell::App& app, std::uint8_t holder, bool on);
// HOLDER now.
std::uint8_t holder();
// The Escape key's handler: a key-down ends the guided run holding it (holder 2), else the card
// over System Settings; a key-up does nothing.
void escape_key(const shell::App& app, bool down);

// A copy of NUMBERS; a display shot leaves these windows out.
std::vector<std::uint32_t> windows();

// Tests only: the holds asked for on the main thread and not made yet.
std::size_t holds_in_flight_for_tests();

}  // namespace recorder_core::spotlight
