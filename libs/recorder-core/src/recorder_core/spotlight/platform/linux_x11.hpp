#pragma once
// The spotlight's dims on X11: one override-redirect window per display that takes no input.
// Where a compositing manager runs it is see-through: dimmed around the cut-out, with the halo
// and its glow; without one it is cut to the halo's ring, in the accent colour.
#include <cstdint>
#include <memory>
#include <vector>

#include "recorder_core/spotlight/platform.hpp"

namespace recorder_core::capture::windows::platform::x11 {
class Connection;
}

namespace recorder_core::spotlight::platform::x11 {

// Points are the capture's pixels: display bounds place the windows as they are.
std::shared_ptr<Surface> make_surface(std::shared_ptr<capture::windows::platform::x11::Connection> connection);

}  // namespace recorder_core::spotlight::platform::x11
