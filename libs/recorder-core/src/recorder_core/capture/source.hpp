#pragma once
// The platform-independent half of capture: which display a press is on, what a display,
// window or app shot takes in, and a captured image's rows repacked as RGBA. Plain lists in,
// plans out; nothing here asks the system.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "recorder_core/capture/frame.hpp"

namespace recorder_core::capture::source {

using frame::CaptureError;
using frame::DisplayBounds;

// The shot of one window: where the press was and whose window it is.
struct Request {
  std::optional<DisplayBounds> window_bounds;  // from the window stack at the press, if known
  double x = 0;
  double y = 0;
  std::uint32_t number = 0;
  std::int32_t pid = 0;  // the window's owner
};

// The platform's capture of one window.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  virtual std::expected<frame::Grabbed, CaptureError> window(const Request& request) = 0;
};

// A display shot: indices into the window and display lists, the display's size in points.
struct Shot {
  std::vector<std::size_t> left_out;
  std::vector<std::size_t> kept_of_ours;
  std::size_t display = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Shot&) const = default;
};

struct WindowShotPlan {
  std::vector<std::size_t> kept;  // the windows to include
  std::size_t display = 0;
  DisplayBounds source;  // the part to capture, points from the display's top-left corner
  DisplayBounds bounds;  // the same part in global points
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const WindowShotPlan&) const = default;
};

struct AppShotPlan {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t display = 0;
  std::size_t app = 0;  // index into the application list
  bool operator==(const AppShotPlan&) const = default;
};

// The first display, in list order, whose left and top edges hold the point and whose right
// and bottom edges do not.
std::optional<std::size_t> display_under(const std::vector<DisplayBounds>& displays, double x, double y);
// A size in points rounded half away from zero; none outside 1..4294967295.
std::optional<std::uint32_t> rounded_size(double points);

// Windows as (number, this program's). Indices of numbered windows among the leave-out
// numbers; of this program's windows not among them.
std::vector<std::size_t> left_out(const std::vector<std::pair<std::uint32_t, bool>>& windows,
                                  const std::vector<std::uint32_t>& leave_out);
std::vector<std::size_t> kept_of_ours(const std::vector<std::pair<std::uint32_t, bool>>& windows,
                                      const std::vector<std::uint32_t>& leave_out);

std::expected<Shot, CaptureError> shot_of(const std::vector<DisplayBounds>& displays,
                                          const std::vector<std::pair<std::uint32_t, bool>>& windows,
                                          const std::vector<std::uint32_t>& leave_out, double x, double y);
// Windows as (number, owner when known).
std::expected<WindowShotPlan, CaptureError> window_shot_of(
    const std::vector<DisplayBounds>& displays,
    const std::vector<std::pair<std::uint32_t, std::optional<std::int32_t>>>& windows,
    const std::vector<std::uint32_t>& kept_with, const Request& request, const DisplayBounds& window,
    std::int32_t own_pid);
std::expected<AppShotPlan, CaptureError> app_shot_of(const std::vector<DisplayBounds>& displays,
                                                     const std::vector<std::int32_t>& applications,
                                                     std::int32_t pid, double x, double y,
                                                     std::int32_t own_pid);

// Rows of `bytes_per_row` bytes to tight opaque RGBA; `alpha_last` for red, green, blue, then
// alpha (or an unused byte), else blue, green, red, alpha. None when the bytes do not cover
// the image, its last row a full stride too.
std::optional<std::vector<std::uint8_t>> repack(std::span<const std::uint8_t> bytes,
                                                std::size_t bytes_per_row, std::size_t width,
                                                std::size_t height, bool alpha_last);

namespace platform {
// The platform's capture, for the whole process.
extern FrameSource& SOURCE;
}  // namespace platform

}  // namespace recorder_core::capture::source
