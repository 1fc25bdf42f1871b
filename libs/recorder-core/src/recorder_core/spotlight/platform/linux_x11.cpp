// Dim windows over xcb, painted with cairo into the window's background, so the server repaints
// them by itself.
#include "recorder_core/spotlight/platform/linux_x11.hpp"

#include <cairo.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>

#include "base/log.hpp"
#include "recorder_core/capture/windows/platform/linux_x11.hpp"
#include "recorder_core/capture/windows/platform/linux_x11_overlay.hpp"

namespace recorder_core::spotlight::platform::x11 {

namespace {

using capture::windows::platform::x11::Connection;
using capture::windows::platform::x11::Overlays;

constexpr double kAccentRed = 43 / 255.0, kAccentGreen = 179 / 255.0, kAccentBlue = 160 / 255.0;
constexpr double kDimAlpha = 0.45;
constexpr double kHaloLine = 3;
constexpr double kPi = std::numbers::pi;

struct Local {
  double x = 0, y = 0, width = 0, height = 0, radius = 0;
  bool operator==(const Local&) const = default;
};

// A mask's shape with the origin at the display's top left, as X places windows.
Local top_left(const geometry::Shape& s, double display_height) {
  const double r = std::max(std::min({s.radius, s.rect.width / 2, s.rect.height / 2}), 0.0);
  return {s.rect.x, display_height - (s.rect.y + s.rect.height), s.rect.width, s.rect.height, r};
}

void rounded(cairo_t* cr, const Local& s) {
  const double r = s.radius;
  if (r <= 0) {
    cairo_rectangle(cr, s.x, s.y, s.width, s.height);
    return;
  }
  cairo_new_sub_path(cr);
  cairo_arc(cr, s.x + s.width - r, s.y + r, r, -kPi / 2, 0);
  cairo_arc(cr, s.x + s.width - r, s.y + s.height - r, r, 0, kPi / 2);
  cairo_arc(cr, s.x + r, s.y + s.height - r, r, kPi / 2, kPi);
  cairo_arc(cr, s.x + r, s.y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

using Surface_ = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

class X11Surface final : public Surface {
 public:
  explicit X11Surface(std::shared_ptr<Connection> connection) : overlays_(std::move(connection)) {}

  std::optional<std::uint64_t> dim() override {
    // A window that cannot let the clicks through would take the whole display from the user.
    if (!overlays_.plain() || !overlays_.has_shape()) return std::nullopt;
    // See-through whenever the screen can: whether it blends is asked at every draw, so a
    // compositor that comes or goes later is followed.
    const bool see_through = overlays_.argb().has_value();
    auto w = overlays_.make(see_through, accent(false), "Travoline spotlight");
    if (!w) return std::nullopt;
    made_[*w] = Made{see_through};
    return *w;
  }

  void shape(std::uint64_t window, const geometry::Mask& mask) override {
    auto it = made_.find(window);
    if (it == made_.end()) return;
    const auto w = static_cast<xcb_window_t>(window);
    const auto& b = mask.bounds;
    const auto x = static_cast<std::int32_t>(std::lround(b.x)), y = static_cast<std::int32_t>(std::lround(b.y));
    const int width = std::max(1, static_cast<int>(std::lround(b.x + b.width)) - x);
    const int height = std::max(1, static_cast<int>(std::lround(b.y + b.height)) - y);
    Drawn now;
    now.width = width;
    now.height = height;
    if (mask.cut_out) now.cut_out = top_left(*mask.cut_out, b.height);
    if (mask.halo) now.halo = top_left(*mask.halo, b.height);
    now.blends = it->second.see_through && overlays_.composited();
    if (it->second.at != std::array<int, 4>{x, y, width, height}) {
      overlays_.place(w, x, y, width, height);
      it->second.at = {x, y, width, height};
    }
    if (it->second.drawn == now) return;
    if (now.blends)
      dimmed(w, now);
    else
      ringed(w, now, it->second.see_through);
    it->second.drawn = now;
  }

  void show(std::uint64_t window) override {
    if (made_.contains(window)) overlays_.show(static_cast<xcb_window_t>(window));
  }

  void order_out(std::uint64_t window) override {
    if (made_.contains(window)) overlays_.hide(static_cast<xcb_window_t>(window));
  }

 private:
  struct Drawn {
    int width = 0, height = 0;
    std::optional<Local> cut_out, halo;
    bool blends = false;
    bool operator==(const Drawn&) const = default;
  };
  struct Made {
    bool see_through = false;
    std::array<int, 4> at{};
    std::optional<Drawn> drawn;
  };

  // The accent as an opaque pixel of the window's visual.
  std::uint32_t accent(bool see_through) const {
    const auto& v = see_through ? *overlays_.argb() : *overlays_.plain();
    const std::uint32_t rgb = capture::windows::platform::x11::pixel_of(v.type, kAccentRed, kAccentGreen, kAccentBlue);
    return see_through ? rgb | 0xff000000u : rgb;
  }

  // The display dimmed, the cut-out left clear, the halo stroked over a glow of wider, fainter
  // strokes.
  void dimmed(xcb_window_t window, const Drawn& d) {
    Surface_ image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, d.width, d.height), &cairo_surface_destroy);
    if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS) {
      base::log::warning("the spotlight's picture could not be made ({}x{})", d.width, d.height);
      return;
    }
    {
      Context cr(cairo_create(image.get()), &cairo_destroy);
      cairo_set_source_rgba(cr.get(), 0, 0, 0, kDimAlpha);
      cairo_set_fill_rule(cr.get(), CAIRO_FILL_RULE_EVEN_ODD);
      cairo_rectangle(cr.get(), 0, 0, d.width, d.height);
      if (d.cut_out) rounded(cr.get(), *d.cut_out);
      cairo_fill(cr.get());
      if (d.halo) {
        for (int i = 4; i >= 1; --i) {
          cairo_set_source_rgba(cr.get(), kAccentRed, kAccentGreen, kAccentBlue, 0.9 * 0.14);
          cairo_set_line_width(cr.get(), kHaloLine + 4.0 * i);
          rounded(cr.get(), *d.halo);
          cairo_stroke(cr.get());
        }
        cairo_set_source_rgba(cr.get(), kAccentRed, kAccentGreen, kAccentBlue, 1);
        cairo_set_line_width(cr.get(), kHaloLine);
        rounded(cr.get(), *d.halo);
        cairo_stroke(cr.get());
      }
    }
    cairo_surface_flush(image.get());
    const unsigned char* data = cairo_image_surface_get_data(image.get());
    const int stride = cairo_image_surface_get_stride(image.get());
    std::vector<std::uint32_t> pixels(std::size_t(d.width) * std::size_t(d.height));
    for (int row = 0; row < d.height; ++row)
      std::memcpy(pixels.data() + std::size_t(row) * std::size_t(d.width), data + std::size_t(row) * std::size_t(stride),
                  std::size_t(d.width) * 4);
    // Cairo's premultiplied 0xAARRGGBB words; another channel order is laid out again.
    const auto& v = overlays_.argb()->type;
    if (v.red_mask != 0xff0000u || v.green_mask != 0xff00u || v.blue_mask != 0xffu)
      for (auto& p : pixels)
        p = (p & 0xff000000u) | capture::windows::platform::x11::pixel_of(v, ((p >> 16) & 0xff) / 255.0,
                                                                         ((p >> 8) & 0xff) / 255.0, (p & 0xff) / 255.0);
    overlays_.uncut(window);
    overlays_.paint(window, pixels, d.width, d.height);
  }

  // Nothing blends: only the halo's ring shows, opaque; no dim.
  void ringed(xcb_window_t window, const Drawn& d, bool see_through) {
    xcb_connection_t* c = overlays_.xcb();
    const std::uint32_t back = accent(see_through);
    xcb_change_window_attributes(c, window, XCB_CW_BACK_PIXEL, &back);
    xcb_clear_area(c, 1, window, 0, 0, 0, 0);
    std::vector<xcb_rectangle_t> runs;
    if (d.halo) {
      Surface_ coverage(cairo_image_surface_create(CAIRO_FORMAT_A8, d.width, d.height), &cairo_surface_destroy);
      if (cairo_surface_status(coverage.get()) == CAIRO_STATUS_SUCCESS) {
        {
          Context cr(cairo_create(coverage.get()), &cairo_destroy);
          cairo_set_source_rgba(cr.get(), 0, 0, 0, 1);
          cairo_set_line_width(cr.get(), kHaloLine);
          rounded(cr.get(), *d.halo);
          cairo_stroke(cr.get());
        }
        cairo_surface_flush(coverage.get());
        const unsigned char* data = cairo_image_surface_get_data(coverage.get());
        const int stride = cairo_image_surface_get_stride(coverage.get());
        runs = capture::windows::platform::x11::runs_of(
            [&](int x, int y) { return data[std::size_t(y) * std::size_t(stride) + std::size_t(x)] >= 128; }, d.width,
            d.height);
      }
    }
    overlays_.cut(window, runs);
  }

  Overlays overlays_;
  std::map<std::uint64_t, Made> made_;
};

}  // namespace

std::shared_ptr<Surface> make_surface(std::shared_ptr<Connection> connection) {
  return std::make_shared<X11Surface>(std::move(connection));
}

}  // namespace recorder_core::spotlight::platform::x11
