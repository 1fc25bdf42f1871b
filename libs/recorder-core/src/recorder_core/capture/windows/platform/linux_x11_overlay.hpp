#pragma once
// Windows drawn over everything on the capture's connection (the outline's pieces, the
// spotlight's dims): override-redirect, so no window manager frames, moves or focuses them, with
// an empty input shape, so every click goes to what lies beneath.
#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "recorder_core/capture/windows/platform/linux_x11.hpp"

namespace recorder_core::capture::windows::platform::x11 {

struct Visual {
  xcb_visualid_t id = 0;
  std::uint8_t depth = 0;
  xcb_visualtype_t type{};
};

// A colour (each channel 0 to 1) in a TrueColor visual's pixel layout.
std::uint32_t pixel_of(const xcb_visualtype_t& visual, double red, double green, double blue);

class Overlays {
 public:
  explicit Overlays(std::shared_ptr<Connection> connection);

  xcb_connection_t* xcb() const { return x_->xcb(); }
  // The root's visual; none when the root's screen is not found.
  const std::optional<Visual>& plain() const { return plain_; }
  // A 32-bit TrueColor visual, for windows with alpha.
  const std::optional<Visual>& argb() const { return argb_; }
  bool has_shape() const { return has_shape_; }
  // A compositing manager owns the screen's selection: a window's alpha blends.
  bool composited() const;

  // A new window, hidden, 1 x 1 at the root's corner: see-through in the ARGB visual, else in the
  // root's with `back` (a pixel of it) behind. None when it cannot be made.
  std::optional<xcb_window_t> make(bool see_through, std::uint32_t back, std::string_view name);
  void place(xcb_window_t window, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
  // Mapped and raised above its siblings; an override-redirect window takes no focus.
  void show(xcb_window_t window);
  void hide(xcb_window_t window);
  // Premultiplied pixels of the ARGB visual, row by row, as the window's background: the server
  // repaints it by itself.
  void paint(xcb_window_t window, const std::vector<std::uint32_t>& pixels, int width, int height);
  // The window's bounding shape: only these rectangles show (until `uncut`).
  void cut(xcb_window_t window, const std::vector<xcb_rectangle_t>& rectangles);
  void uncut(xcb_window_t window);

 private:
  std::shared_ptr<Connection> x_;
  const xcb_screen_t* screen_ = nullptr;
  int screen_number_ = 0;
  std::optional<Visual> plain_, argb_;
  bool has_shape_ = false;
};

// The runs of pixels `in` a width x height area, row by row (y-x sorted, for a shape).
std::vector<xcb_rectangle_t> runs_of(const std::function<bool(int x, int y)>& in, int width, int height);

}  // namespace recorder_core::capture::windows::platform::x11
