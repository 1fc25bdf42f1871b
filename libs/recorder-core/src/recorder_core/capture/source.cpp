#include "recorder_core/capture/source.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace recorder_core::capture::source {
namespace {

constexpr std::string_view kNeverRecorded = "this app is never recorded";

bool among(const std::vector<std::uint32_t>& numbers, std::uint32_t number) {
  return std::ranges::find(numbers, number) != numbers.end();
}

CaptureError no_size(std::string_view message) { return {CaptureError::Kind::NoSize, std::string(message)}; }

// The part of [start, start + length) on [from, from + span); a window wholly inside keeps
// its own numbers.
std::pair<double, double> on_axis(double start, double length, double from, double span) {
  if (start >= from && start + length <= from + span) return {start, length};
  const double low = std::max(start, from);
  const double high = std::min(start + length, from + span);
  return {low, high - low};
}

}  // namespace

std::optional<std::size_t> display_under(const std::vector<DisplayBounds>& displays, double x, double y) {
  for (std::size_t i = 0; i < displays.size(); ++i) {
    const DisplayBounds& d = displays[i];
    if (d.x <= x && x < d.x + d.width && d.y <= y && y < d.y + d.height) return i;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> rounded_size(double points) {
  const double r = std::round(points);
  if (!(r >= 1 && r <= double(std::numeric_limits<std::uint32_t>::max()))) return std::nullopt;
  return std::uint32_t(r);
}

std::vector<std::size_t> left_out(const std::vector<std::pair<std::uint32_t, bool>>& windows,
                                  const std::vector<std::uint32_t>& leave_out) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < windows.size(); ++i)
    if (windows[i].first != 0 && among(leave_out, windows[i].first)) out.push_back(i);
  return out;
}

std::vector<std::size_t> kept_of_ours(const std::vector<std::pair<std::uint32_t, bool>>& windows,
                                      const std::vector<std::uint32_t>& leave_out) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < windows.size(); ++i)
    if (windows[i].second && !among(leave_out, windows[i].first)) out.push_back(i);
  return out;
}

std::expected<Shot, CaptureError> shot_of(const std::vector<DisplayBounds>& displays,
                                          const std::vector<std::pair<std::uint32_t, bool>>& windows,
                                          const std::vector<std::uint32_t>& leave_out, double x, double y) {
  auto at = display_under(displays, x, y);
  if (!at) return std::unexpected(CaptureError{CaptureError::Kind::NoDisplay, {}});
  auto width = rounded_size(displays[*at].width);
  auto height = rounded_size(displays[*at].height);
  if (!width || !height) return std::unexpected(no_size("the display reports no size"));
  return Shot{left_out(windows, leave_out), kept_of_ours(windows, leave_out), *at, *width, *height};
}

std::expected<WindowShotPlan, CaptureError> window_shot_of(
    const std::vector<DisplayBounds>& displays,
    const std::vector<std::pair<std::uint32_t, std::optional<std::int32_t>>>& windows,
    const std::vector<std::uint32_t>& kept_with, const Request& request, const DisplayBounds& window,
    std::int32_t own_pid) {
  if (request.pid == own_pid)
    return std::unexpected(CaptureError{CaptureError::Kind::Failed, std::string(kNeverRecorded)});
  // The display under the press, not under the window: a window across two is taken where
  // it was pressed.
  auto at = display_under(displays, request.x, request.y);
  if (!at) return std::unexpected(CaptureError{CaptureError::Kind::NoDisplay, {}});
  const DisplayBounds& d = displays[*at];
  if (window.x >= d.x + d.width || d.x >= window.x + window.width || window.y >= d.y + d.height ||
      d.y >= window.y + window.height)
    return std::unexpected(CaptureError{CaptureError::Kind::Failed, "the window is not on the display"});
  auto [left, width] = on_axis(window.x, window.width, d.x, d.width);
  auto [top, height] = on_axis(window.y, window.height, d.y, d.height);
  auto rounded_width = rounded_size(width);
  auto rounded_height = rounded_size(height);
  if (!rounded_width || !rounded_height) return std::unexpected(no_size("the window reports no size"));

  auto is_owned = [&](const std::pair<std::uint32_t, std::optional<std::int32_t>>& w) {
    return w.first != 0 && w.second && *w.second == request.pid;
  };
  if (!std::ranges::any_of(windows, [&](const auto& w) { return is_owned(w) && w.first == request.number; }))
    return std::unexpected(CaptureError{CaptureError::Kind::NotFound, {}});
  WindowShotPlan plan;
  for (std::size_t i = 0; i < windows.size(); ++i)
    if (is_owned(windows[i]) && (windows[i].first == request.number || among(kept_with, windows[i].first)))
      plan.kept.push_back(i);
  plan.display = *at;
  plan.source = {left - d.x, top - d.y, width, height};
  plan.bounds = {left, top, width, height};
  plan.width = *rounded_width;
  plan.height = *rounded_height;
  return plan;
}

std::expected<AppShotPlan, CaptureError> app_shot_of(const std::vector<DisplayBounds>& displays,
                                                     const std::vector<std::int32_t>& applications,
                                                     std::int32_t pid, double x, double y,
                                                     std::int32_t own_pid) {
  if (pid == own_pid)
    return std::unexpected(CaptureError{CaptureError::Kind::Failed, std::string(kNeverRecorded)});
  auto at = display_under(displays, x, y);
  if (!at) return std::unexpected(CaptureError{CaptureError::Kind::NoDisplay, {}});
  auto width = rounded_size(displays[*at].width);
  auto height = rounded_size(displays[*at].height);
  if (!width || !height) return std::unexpected(no_size("the display reports no size"));
  auto app = std::ranges::find(applications, pid);
  if (app == applications.end()) return std::unexpected(CaptureError{CaptureError::Kind::NotFound, {}});
  return AppShotPlan{*width, *height, *at, std::size_t(app - applications.begin())};
}

std::optional<std::vector<std::uint8_t>> repack(std::span<const std::uint8_t> bytes,
                                                std::size_t bytes_per_row, std::size_t width,
                                                std::size_t height, bool alpha_last) {
  constexpr std::size_t kMost = std::numeric_limits<std::size_t>::max();
  if (width > kMost / 4) return std::nullopt;
  const std::size_t row = width * 4;
  if (bytes_per_row < row) return std::nullopt;
  if (height != 0 && bytes_per_row > kMost / height) return std::nullopt;
  if (bytes.size() < bytes_per_row * height) return std::nullopt;
  std::vector<std::uint8_t> out(row * height);
  // A zero-width image has no storage to copy into.
  if (out.empty()) return out;
  for (std::size_t r = 0; r < height; ++r)
    std::memcpy(out.data() + r * row, bytes.data() + r * bytes_per_row, row);
  for (std::size_t i = 0; i < out.size(); i += 4) {
    if (!alpha_last) std::swap(out[i], out[i + 2]);
    out[i + 3] = 255;
  }
  return out;
}

}  // namespace recorder_core::capture::source
