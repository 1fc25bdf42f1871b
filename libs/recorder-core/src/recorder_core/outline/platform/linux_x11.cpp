// Outline windows over xcb, as the windows drawn over the screen are made (override-redirect,
// taking no input).
#include "recorder_core/outline/platform/linux_x11.hpp"

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "recorder_core/capture/windows/platform/linux_x11.hpp"
#include "recorder_core/capture/windows/platform/linux_x11_overlay.hpp"

namespace recorder_core::outline::platform::x11 {

namespace {

using capture::windows::platform::x11::Connection;
using capture::windows::platform::x11::Overlays;
using capture::windows::platform::x11::pixel_of;

class X11Desk final : public Desk {
 public:
  X11Desk(std::shared_ptr<Connection> connection, double scale) : overlays_(std::move(connection)), scale_(scale) {}

  std::optional<std::uint64_t> make(Piece::Kind kind) override {
    if (!overlays_.plain()) return std::nullopt;
    const bool see_through = kind == Piece::Kind::corner && overlays_.argb() && overlays_.composited();
    const std::uint32_t back = pixel_of(overlays_.plain()->type, kRed / 255.0, kGreen / 255.0, kBlue / 255.0);
    auto w = overlays_.make(see_through, back, "Travoline outline");
    if (!w) return std::nullopt;
    windows_[*w] = Made{kind, see_through, false, std::nullopt, 0};
    return *w;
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
    const auto w = static_cast<xcb_window_t>(window);
    if (it->second.see_through)
      paint(w, ring, size);
    else
      overlays_.cut(w, capture::windows::platform::x11::runs_of(
                           [&](int x, int y) { return ring[static_cast<std::size_t>(y * size + x)] >= 0.5; }, size,
                           size));
  }

  void show(std::uint64_t window) override {
    auto it = windows_.find(window);
    if (it == windows_.end()) return;
    overlays_.show(static_cast<xcb_window_t>(window));
    it->second.visible = true;
  }

  void hide(std::uint64_t window) override {
    auto it = windows_.find(window);
    if (it == windows_.end()) return;
    overlays_.hide(static_cast<xcb_window_t>(window));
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

  void configure(std::uint64_t window, const Piece& piece) {
    const auto px = [&](double points) { return static_cast<std::int32_t>(std::lround(points * scale_)); };
    const std::int32_t x = px(piece.x), y = px(piece.y);
    overlays_.place(static_cast<xcb_window_t>(window), x, y, px(piece.x + piece.width) - x,
                    px(piece.y + piece.height) - y);
  }

  // The ring in premultiplied ARGB.
  void paint(xcb_window_t window, const std::vector<double>& ring, int size) {
    std::vector<std::uint32_t> pixels(ring.size());
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const double a = ring[i];
      pixels[i] = (static_cast<std::uint32_t>(std::lround(a * 255)) << 24) |
                  pixel_of(overlays_.argb()->type, a * kRed / 255.0, a * kGreen / 255.0, a * kBlue / 255.0);
    }
    overlays_.paint(window, pixels, size, size);
  }

  Overlays overlays_;
  double scale_;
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
