#include "recorder_core/capture/windows/platform/linux_x11_overlay.hpp"

#include <xcb/shape.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/log.hpp"

namespace recorder_core::capture::windows::platform::x11 {

namespace {

template <class R>
using OverlayReply = std::unique_ptr<R, decltype(&std::free)>;
template <class R>
OverlayReply<R> overlay_held(R* r) {
  return OverlayReply<R>(r, &std::free);
}

std::optional<Visual> visual_of(const xcb_screen_t* screen, std::uint8_t depth, std::optional<xcb_visualid_t> id) {
  for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
    if (d.data->depth != depth) continue;
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
      if ((id && v.data->visual_id == *id) || (!id && v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR))
        return Visual{v.data->visual_id, depth, *v.data};
  }
  return std::nullopt;
}

}  // namespace

std::uint32_t pixel_of(const xcb_visualtype_t& v, double red, double green, double blue) {
  auto channel = [](std::uint32_t mask, double value) {
    if (mask == 0) return 0u;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    const std::uint32_t most = mask >> shift;
    return (static_cast<std::uint32_t>(std::lround(value * most)) << shift) & mask;
  };
  return channel(v.red_mask, red) | channel(v.green_mask, green) | channel(v.blue_mask, blue);
}

Overlays::Overlays(std::shared_ptr<Connection> connection) : x_(std::move(connection)) {
  xcb_connection_t* c = x_->xcb();
  int number = 0;
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it), ++number)
    if (it.data->root == x_->root()) {
      screen_ = it.data;
      screen_number_ = number;
    }
  if (screen_) {
    plain_ = visual_of(screen_, screen_->root_depth, screen_->root_visual);
    argb_ = visual_of(screen_, 32, std::nullopt);
  }
  const auto* shape = xcb_get_extension_data(c, &xcb_shape_id);
  has_shape_ = shape && shape->present;
  if (!has_shape_) base::log::warning("no Shape extension: the windows drawn over the screen take the clicks they cover");
}

bool Overlays::composited() const {
  const xcb_atom_t selection = x_->atom("_NET_WM_CM_S" + std::to_string(screen_number_));
  if (selection == XCB_ATOM_NONE) return false;
  xcb_connection_t* c = x_->xcb();
  auto owner = overlay_held(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
  return owner && owner->owner != XCB_WINDOW_NONE;
}

std::optional<xcb_window_t> Overlays::make(bool see_through, std::uint32_t back, std::string_view name) {
  if (!screen_ || !plain_ || (see_through && !argb_)) return std::nullopt;
  xcb_connection_t* c = x_->xcb();
  const Visual& v = see_through ? *argb_ : *plain_;
  const xcb_window_t w = xcb_generate_id(c);
  xcb_colormap_t colormap = screen_->default_colormap;
  if (see_through) {
    colormap = xcb_generate_id(c);
    xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colormap, screen_->root, v.id);
  }
  // In the order of their mask bits.
  const std::uint32_t values[] = {see_through ? 0u : back, 0u, 1u, colormap};
  const xcb_void_cookie_t made = xcb_create_window_checked(
      c, v.depth, w, screen_->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, v.id,
      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP, values);
  if (auto error = overlay_held(xcb_request_check(c, made))) {
    base::log::warning("a window over the screen could not be made (X error {})", int(error->error_code));
    return std::nullopt;
  }
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      static_cast<std::uint32_t>(name.size()), name.data());
  if (has_shape_)
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, w, 0, 0, 0, nullptr);
  xcb_flush(c);
  return w;
}

void Overlays::place(xcb_window_t window, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  const std::uint32_t values[] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                  static_cast<std::uint32_t>(std::max(1, width)),
                                  static_cast<std::uint32_t>(std::max(1, height))};
  xcb_configure_window(x_->xcb(), window,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                       values);
  xcb_flush(x_->xcb());
}

void Overlays::show(xcb_window_t window) {
  xcb_connection_t* c = x_->xcb();
  xcb_map_window(c, window);
  const std::uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  xcb_flush(c);
}

void Overlays::hide(xcb_window_t window) {
  xcb_unmap_window(x_->xcb(), window);
  xcb_flush(x_->xcb());
}

void Overlays::paint(xcb_window_t window, const std::vector<std::uint32_t>& pixels, int width, int height) {
  if (width <= 0 || height <= 0 || pixels.size() < std::size_t(width) * std::size_t(height)) return;
  xcb_connection_t* c = x_->xcb();
  const xcb_pixmap_t pixmap = xcb_generate_id(c);
  xcb_create_pixmap(c, 32, pixmap, window, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, pixmap, 0, nullptr);
  // A whole display is more than one request may carry: bands of rows, each within the limit.
  const std::size_t row_bytes = std::size_t(width) * 4;
  const std::size_t most = std::size_t(xcb_get_maximum_request_length(c)) * 4;
  const int rows = static_cast<int>(std::max<std::size_t>(1, (most > 1024 ? most - 1024 : most) / row_bytes));
  for (int y = 0; y < height; y += rows) {
    const int band = std::min(rows, height - y);
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<std::uint16_t>(width),
                  static_cast<std::uint16_t>(band), 0, static_cast<std::int16_t>(y), 0, 32,
                  static_cast<std::uint32_t>(row_bytes * std::size_t(band)),
                  reinterpret_cast<const std::uint8_t*>(pixels.data() + std::size_t(y) * std::size_t(width)));
  }
  xcb_change_window_attributes(c, window, XCB_CW_BACK_PIXMAP, &pixmap);
  xcb_clear_area(c, 1, window, 0, 0, 0, 0);
  xcb_free_gc(c, gc);
  xcb_free_pixmap(c, pixmap);
  xcb_flush(c);
}

void Overlays::cut(xcb_window_t window, const std::vector<xcb_rectangle_t>& rectangles) {
  if (!has_shape_) return;
  xcb_shape_rectangles(x_->xcb(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_YX_SORTED, window, 0, 0,
                       static_cast<std::uint32_t>(rectangles.size()), rectangles.data());
  xcb_flush(x_->xcb());
}

void Overlays::uncut(xcb_window_t window) {
  if (!has_shape_) return;
  xcb_shape_mask(x_->xcb(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window, 0, 0, XCB_PIXMAP_NONE);
  xcb_flush(x_->xcb());
}

std::vector<xcb_rectangle_t> runs_of(const std::function<bool(int x, int y)>& in, int width, int height) {
  std::vector<xcb_rectangle_t> runs;
  for (int y = 0; y < height; ++y) {
    int start = -1;
    for (int x = 0; x <= width; ++x) {
      const bool inside = x < width && in(x, y);
      if (inside && start < 0) start = x;
      if (!inside && start >= 0) {
        runs.push_back({static_cast<std::int16_t>(start), static_cast<std::int16_t>(y),
                        static_cast<std::uint16_t>(x - start), 1});
        start = -1;
      }
    }
  }
  return runs;
}

}  // namespace recorder_core::capture::windows::platform::x11
