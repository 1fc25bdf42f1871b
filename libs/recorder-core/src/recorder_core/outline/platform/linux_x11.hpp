#pragma once
// The outline's windows on X11: override-redirect windows that take no input, strips opaque in
// the outline's colour, corners a quarter ring (drawn with alpha where a compositor runs, else
// cut to the ring's shape).
#include <cstdint>
#include <memory>
#include <vector>

#include "recorder_core/outline/platform.hpp"

namespace recorder_core::capture::windows::platform::x11 {
class Connection;
}

namespace recorder_core::outline::platform::x11 {

// The pixels of a quarter ring of radius `size` and thickness `thickness` in the `corner` of a
// size x size square, each the part of it covered (0 to 1), row by row.
std::vector<double> quarter_ring(Corner corner, int size, double thickness);

// `scale`: device pixels per point, as the capture reads the screen.
std::shared_ptr<Desk> make_desk(std::shared_ptr<capture::windows::platform::x11::Connection> connection,
                                double scale = 1);

}  // namespace recorder_core::outline::platform::x11
