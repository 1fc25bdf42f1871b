// Outline windows over xcb. They are override-redirect, so no window manager frames, moves or
// focuses them, and their input shape is empty, so every click goes to what lies beneath.
#include "recorder_core/outline/platform/linux_x11.hpp"

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

#include "base/log.hpp"
#include "recorder_core/capture/windows/platform/linux_x11.hpp"

namespace recorder_core::outline::platform::x11 {

namespace {

using capture::windows::platform::x11::Connection;

template <class R>
using Reply = std::unique_ptr<R, decltype(&std::free)>;
template <class R>
Reply<R> held(R* r) {
  return Reply<R>(r, &std::free);
}

// A colour in a TrueColor visual's pixel layout.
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

struct Visual {
  xcb_visualid_t id = 0;
  std::uint8_t depth = 0;
  xcb_visualtype_t type{};
};

std::optional<Visual> visual_of(const xcb_screen_t* screen, std::uint8_t depth, std::optional<xcb_visualid_t> id) {
  for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
    if (d.data->depth != depth) continue;
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
      if ((id && v.data->visual_id == *id) || (!id && v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR))
        return Visual{v.data->visual_id, depth, *v.data};
  }
  return std::nullopt;
}

class X11Desk final : public Desk {
 public:
  X11Desk(std::shared_ptr<Connection> connection, double scale) : x_(std::move(connection)), scale_(scale) {
    xcb_connection_t* c = x_->xcb();
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it))
      if (it.data->root == x_->root()) screen_ = it.data;
    if (screen_) {
      plain_ = visual_of(screen_, screen_->root_depth, screen_->root_visual);
      argb_ = visual_of(screen_, 32, std::nullopt);
    }
    const auto* shape = xcb_get_extension_data(c, &xcb_shape_id);
    has_shape_ = shape && shape->present;
    if (!has_shape_) base::log::warning("no Shape extension: the outline's windows take the clicks they cover");
  }

  std::optional<std::uint64_t> make(Piece::Kind kind) override {
    if (!screen_ || !plain_) return std::nullopt;
    xcb_connection_t* c = x_->xcb();
    const bool see_through = kind == Piece::Kind::corner && argb_ && composited();
    const Visual& v = see_through ? *argb_ : *plain_;
    const xcb_window_t w = xcb_generate_id(c);
    xcb_colormap_t colormap = screen_->default_colormap;
    if (see_through) {
      colormap = xcb_generate_id(c);
      xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colormap, screen_->root, v.id);
    }
    const std::uint32_t back = see_through ? 0u : pixel_of(v.type, kRed / 255.0, kGreen / 255.0, kBlue / 255.0);
    // In the order of their mask bits.
    const std::uint32_t values[] = {back, 0u, 1u, colormap};
    const xcb_void_cookie_t made = xcb_create_window_checked(
        c, v.depth, w, screen_->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, v.id,
        XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP, values);
    if (auto error = held(xcb_request_check(c, made))) {
      base::log::warning("an outline window could not be made (X error {})", int(error->error_code));
      return std::nullopt;
    }
    const std::string name = "Travoline outline";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(name.size()), name.data());
    if (has_shape_)
      xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, w, 0, 0, 0, nullptr);
    xcb_flush(c);
    windows_[w] = Made{kind, see_through, false, std::nullopt, 0};
    return w;
  }

  void frame_strip(std::uint64_t window, const Piece& piece) override { configure(window, piece); }

  void frame_corner(std::uint64_t window, const Piece& piece) override {
    auto it = windows_.find(window);
    if (it == windows_.end() || !piece.corner) return;
    configure(window, piece);
    const int size = std::max(1, static_cast<int>(std::lround(piece.width * scale_)));
    if (it->second.corner == piece.corner && it->second.size == size) return;
    it->second.corner = piece.corner;
    it->second.size = size;
    const std::vector<double> ring = quarter_ring(*piece.corner, size, kThickness * scale_);
    if (it->second.see_through)
      paint(static_cast<xcb_window_t>(window), ring, size);
    else
      cut(static_cast<xcb_window_t>(window), ring, size);
    xcb_flush(x_->xcb());
  }

  void show(std::uint64_t window) override {
    auto it = windows_.find(window);
    if (it == windows_.end()) return;
    xcb_connection_t* c = x_->xcb();
    xcb_map_window(c, static_cast<xcb_window_t>(window));
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, static_cast<xcb_window_t>(window), XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(c);
    it->second.visible = true;
  }

  void hide(std::uint64_t window) override {
    auto it = windows_.find(window);
    if (it == windows_.end()) return;
    xcb_unmap_window(x_->xcb(), static_cast<xcb_window_t>(window));
    xcb_flush(x_->xcb());
    it->second.visible = false;
  }

  bool visible(std::uint64_t window) override {
    auto it = windows_.find(window);
    return it != windows_.end() && it->second.visible;
  }

  // No camera housings on these screens.
  std::vector<std::uint32_t> housings() override { return {}; }
  std::shared_ptr<void> on_screens_change(std::function<void()>) override { return nullptr; }

 private:
  struct Made {
    Piece::Kind kind;
    bool see_through;
    bool visible;
    std::optional<Corner> corner;
    int size;
  };

  // A compositing manager owns the screen's selection.
  bool composited() const {
    xcb_connection_t* c = x_->xcb();
    int number = 0;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it), ++number)
      if (it.data == screen_) break;
    const xcb_atom_t selection = x_->atom("_NET_WM_CM_S" + std::to_string(number));
    if (selection == XCB_ATOM_NONE) return false;
    auto owner = held(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
  }

  void configure(std::uint64_t window, const Piece& piece) {
    const auto px = [&](double points) { return static_cast<std::int32_t>(std::lround(points * scale_)); };
    const std::int32_t x = px(piece.x), y = px(piece.y);
    const std::int32_t w = std::max(1, px(piece.x + piece.width) - x);
    const std::int32_t h = std::max(1, px(piece.y + piece.height) - y);
    const std::uint32_t values[] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                    static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
    xcb_configure_window(x_->xcb(), static_cast<xcb_window_t>(window),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(x_->xcb());
  }

  // The ring as the window's own background: premultiplied ARGB the server repaints itself.
  void paint(xcb_window_t window, const std::vector<double>& ring, int size) {
    xcb_connection_t* c = x_->xcb();
    std::vector<std::uint32_t> pixels(ring.size());
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const double a = ring[i];
      pixels[i] = (static_cast<std::uint32_t>(std::lround(a * 255)) << 24) |
                  pixel_of(argb_->type, a * kRed / 255.0, a * kGreen / 255.0, a * kBlue / 255.0);
    }
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, 32, pixmap, window, static_cast<std::uint16_t>(size), static_cast<std::uint16_t>(size));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<std::uint16_t>(size),
                  static_cast<std::uint16_t>(size), 0, 0, 0, 32, static_cast<std::uint32_t>(pixels.size() * 4),
                  reinterpret_cast<const std::uint8_t*>(pixels.data()));
    xcb_change_window_attributes(c, window, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_clear_area(c, 1, window, 0, 0, 0, 0);
    xcb_free_gc(c, gc);
    xcb_free_pixmap(c, pixmap);
  }

  // Without a compositor the window keeps only the ring's pixels.
  void cut(xcb_window_t window, const std::vector<double>& ring, int size) {
    if (!has_shape_) return;
    std::vector<xcb_rectangle_t> runs;
    for (int y = 0; y < size; ++y) {
      int start = -1;
      for (int x = 0; x <= size; ++x) {
        const bool in = x < size && ring[static_cast<std::size_t>(y * size + x)] >= 0.5;
        if (in && start < 0) start = x;
        if (!in && start >= 0) {
          runs.push_back({static_cast<std::int16_t>(start), static_cast<std::int16_t>(y),
                          static_cast<std::uint16_t>(x - start), 1});
          start = -1;
        }
      }
    }
    xcb_shape_rectangles(x_->xcb(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_YX_SORTED, window, 0, 0,
                         static_cast<std::uint32_t>(runs.size()), runs.data());
  }

  std::shared_ptr<Connection> x_;
  double scale_;
  const xcb_screen_t* screen_ = nullptr;
  std::optional<Visual> plain_, argb_;
  bool has_shape_ = false;
  std::map<std::uint64_t, Made> windows_;
};

}  // namespace

std::vector<double> quarter_ring(Corner corner, int size, double thickness) {
  const double s = size;
  // The ring's centre: the square's corner across from the one it draws.
  const double cx = corner == Corner::top_left || corner == Corner::bottom_left ? s : 0;
  const double cy = corner == Corner::top_left || corner == Corner::top_right ? s : 0;
  constexpr int kSamples = 4;
  std::vector<double> out(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      int inside = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          const double px = x + (sx + 0.5) / kSamples, py = y + (sy + 0.5) / kSamples;
          const double d = std::hypot(px - cx, py - cy);
          if (d <= s && d >= s - thickness) ++inside;
        }
      out[static_cast<std::size_t>(y * size + x)] = double(inside) / (kSamples * kSamples);
    }
  return out;
}

std::shared_ptr<Desk> make_desk(std::shared_ptr<Connection> connection, double scale) {
  return std::make_shared<X11Desk>(std::move(connection), scale);
}

}  // namespace recorder_core::outline::platform::x11
