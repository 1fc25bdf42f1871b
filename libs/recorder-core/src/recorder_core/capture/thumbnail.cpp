#include "recorder_core/capture/thumbnail.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "recorder_core/capture/frame.hpp"
#include "recorder_core/capture/never.hpp"
#include "recorder_core/capture/thumbnail/platform.hpp"

namespace recorder_core::capture::thumbnail {

namespace {

constexpr float kQuality = 80;

bool whole(const Pixels& p) {
  const std::uint64_t count = std::uint64_t(p.width) * p.height;
  return p.width > 0 && p.height > 0 && count < (std::uint64_t{1} << 62) && p.rgba.size() / 4 >= count;
}

std::uint8_t byte_of(double v) { return std::uint8_t(std::clamp(std::round(v), 0.0, 255.0)); }

struct Box {
  std::uint32_t top, bottom, left, right;  // inclusive
};

std::optional<Box> visible_box(const Pixels& p) {
  std::optional<Box> box;
  for (std::uint32_t y = 0; y < p.height; ++y)
    for (std::uint32_t x = 0; x < p.width; ++x) {
      if (p.rgba[(std::size_t(y) * p.width + x) * 4 + 3] < kVisibleAlpha) continue;
      if (!box) {
        box = Box{y, y, x, x};
        continue;
      }
      box->bottom = y;
      box->left = std::min(box->left, x);
      box->right = std::max(box->right, x);
    }
  return box;
}

// Where the square of `side` starts along one axis: centred on the box, inside the picture.
std::int64_t centred(std::uint32_t first, std::uint32_t last, std::int64_t side, std::uint32_t length) {
  const std::int64_t start = (std::int64_t(first) + last + 1 - side) / 2;
  return std::clamp<std::int64_t>(start, 0, length - side);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encoded(const Pixels& pixels) {
  if (!whole(pixels)) return std::nullopt;
  auto bytes = frame::webp_of(pixels.rgba, pixels.width, pixels.height, {.quality = kQuality});
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

Pixels filled(const Pixels& pixels) {
  if (!whole(pixels)) return pixels;
  const auto box = visible_box(pixels);
  if (!box) return pixels;
  const std::uint32_t w = pixels.width;
  const std::uint32_t h = pixels.height;
  const std::int64_t side = std::max(box->bottom - box->top, box->right - box->left) + 1;
  if (side >= std::min(w, h)) return pixels;
  const std::int64_t top = centred(box->top, box->bottom, side, h);
  const std::int64_t left = centred(box->left, box->right, side, w);
  const double v = double(side) / double(std::min(w, h));

  Pixels out{.rgba = std::vector<std::uint8_t>(std::size_t(w) * h * 4), .width = w, .height = h};
  const auto at = [&](std::size_t y, std::size_t x) { return pixels.rgba.data() + (y * w + x) * 4; };
  for (std::uint32_t i = 0; i < h; ++i) {
    const double sy = std::clamp((i + 0.5) * v + double(top) - 0.5, 0.0, double(top + side - 1));
    const auto y0 = std::size_t(sy);
    const double fy = sy - double(y0);
    // Clamped to the picture, never to what the buffer holds past it.
    const std::size_t y1 = std::min<std::size_t>(y0 + 1, h - 1);
    for (std::uint32_t j = 0; j < w; ++j) {
      const double sx = std::clamp((j + 0.5) * v + double(left) - 0.5, 0.0, double(left + side - 1));
      const auto x0 = std::size_t(sx);
      const double fx = sx - double(x0);
      const std::size_t x1 = std::min<std::size_t>(x0 + 1, w - 1);
      const std::array<const std::uint8_t*, 4> src = {at(y0, x0), at(y0, x1), at(y1, x0), at(y1, x1)};
      const std::array<double, 4> weight = {(1 - fy) * (1 - fx), (1 - fy) * fx, fy * (1 - fx), fy * fx};
      double ae = 0;
      std::array<double, 3> colour{};
      for (std::size_t k = 0; k < 4; ++k) {
        const double a = weight[k] * (src[k][3] / 255.0);
        ae += a;
        for (std::size_t c = 0; c < 3; ++c) colour[c] += a * src[k][c];
      }
      std::uint8_t* o = out.rgba.data() + (std::size_t(i) * w + j) * 4;
      if (ae <= 0) continue;  // already transparent black
      for (std::size_t c = 0; c < 3; ++c) o[c] = byte_of(colour[c] / ae);
      o[3] = byte_of(ae * 255);
    }
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> app_icon(std::string_view bundle) {
  const auto path = never::installed_at(bundle);
  if (!path) return std::nullopt;
  const auto icon = platform::icon_at(*path);
  if (!icon) return std::nullopt;
  return encoded(filled(*icon));
}

}  // namespace recorder_core::capture::thumbnail
