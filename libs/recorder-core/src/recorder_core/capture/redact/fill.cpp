#include "recorder_core/capture/redact/fill.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace recorder_core::capture::redact {

namespace {

constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();

// Half away from zero; beyond the range of u64 it saturates, NaN and negatives give 0.
std::uint64_t rounded_u64(double v) {
  const double r = std::round(v);
  if (!(r > 0)) return 0;
  if (r >= 18446744073709551616.0) return kMost;
  return static_cast<std::uint64_t>(r);
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > kMost - b ? kMost : a + b; }
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  return __builtin_mul_overflow(a, b, &out) ? kMost : out;
}

std::uint64_t rounded_up_to(std::uint64_t v, std::uint64_t step) {
  const std::uint64_t r = v % step;
  return r == 0 ? v : saturating_add(v - r, step);
}

std::uint8_t channel_byte(float v) {
  const float r = std::round(v);
  if (!(r > 0.0f)) return 0;
  if (r >= 255.0f) return 255;
  return static_cast<std::uint8_t>(r);
}

struct Block {
  std::uint64_t x = 0;
  std::uint64_t y = 0;
  std::uint64_t width = 0;
  std::vector<std::array<std::uint8_t, 3>> rgb;  // row by row
};

constexpr std::array<float, 3> kRim = {158.2f, 162.4f, 161.7f};

Block filled_block(const MutablePixels& p, const Mark& mark, const FillSizes& sizes) {
  const std::uint64_t width = p.width, height = p.height;
  const std::uint64_t x = mark.x, y = mark.y;
  const std::uint64_t right = std::min(width, x + mark.width);
  const std::uint64_t bottom = std::min(height, y + mark.height);
  if (right <= x || bottom <= y) return {};

  const std::uint64_t cell = sizes.cell;
  const std::uint64_t reach = saturating_mul(3, cell);
  const std::uint64_t left = (x > reach ? x - reach : 0) / cell * cell;
  const std::uint64_t top = (y > reach ? y - reach : 0) / cell * cell;
  const std::uint64_t gright = std::min(width, rounded_up_to(saturating_add(right, reach), cell));
  const std::uint64_t gbottom = std::min(height, rounded_up_to(saturating_add(bottom, reach), cell));
  const std::size_t gw = gright - left, gh = gbottom - top;

  std::vector<float> work(gw * gh * 3);
  for (std::uint64_t cy = top; cy < gbottom; cy = saturating_add(cy, cell)) {
    const std::uint64_t cy1 = std::min(gbottom, saturating_add(cy, cell));
    for (std::uint64_t cx = left; cx < gright; cx = saturating_add(cx, cell)) {
      const std::uint64_t cx1 = std::min(gright, saturating_add(cx, cell));
      std::array<double, 3> sum{};
      for (std::uint64_t row = cy; row < cy1; ++row)
        for (std::uint64_t col = cx; col < cx1; ++col) {
          const std::size_t at = (row * width + col) * 4;
          for (int c = 0; c < 3; ++c) sum[c] += p.rgba[at + c];
        }
      const double count = static_cast<double>((cy1 - cy) * (cx1 - cx));
      for (std::uint64_t row = cy; row < cy1; ++row)
        for (std::uint64_t col = cx; col < cx1; ++col) {
          const std::size_t at = ((row - top) * gw + (col - left)) * 3;
          for (int c = 0; c < 3; ++c) work[at + c] = static_cast<float>(sum[c] / count);
        }
    }
  }
  for (int pass = 0; pass < 3; ++pass) {
    blurred(work, gw, gh, cell, Along::rows);
    blurred(work, gw, gh, cell, Along::columns);
  }

  const std::uint64_t rim = sizes.rim;
  const bool rim_left = x != 0;
  const bool rim_right = x + mark.width < width;
  const bool rim_top = y != 0;
  const bool rim_bottom = y + mark.height < height;
  Block block{x, y, right - x, {}};
  block.rgb.reserve((right - x) * (bottom - y));
  for (std::uint64_t row = y; row < bottom; ++row) {
    for (std::uint64_t col = x; col < right; ++col) {
      const bool on_rim =
          (rim_left && col < saturating_add(x, rim)) || (rim_right && saturating_add(col, rim) >= right) ||
          (rim_top && row < saturating_add(y, rim)) || (rim_bottom && saturating_add(row, rim) >= bottom);
      const std::size_t at = ((row - top) * gw + (col - left)) * 3;
      std::array<std::uint8_t, 3> out{};
      for (int c = 0; c < 3; ++c) {
        float v = 0.45f * work[at + c] + 140.25f;
        if (on_rim) v = 0.3f * v + kRim[c];
        out[c] = channel_byte(v);
      }
      block.rgb.push_back(out);
    }
  }
  return block;
}

// The copy's value at `at`, with the end values repeating beyond the ends.
std::size_t clamped_to_line(std::int64_t at, std::size_t n) {
  if (at <= 0) return 0;
  return std::min(static_cast<std::size_t>(at), n - 1);
}

}  // namespace

FillSizes fill_sizes(double scale) {
  const double s = std::isfinite(scale) && scale > 0 ? scale : 1.0;
  return {std::max<std::uint64_t>(1, rounded_u64(s)), std::max<std::uint64_t>(1, rounded_u64(12 * s))};
}

void blurred(std::span<float> rgb, std::size_t width, std::size_t height, std::size_t radius, Along along) {
  const std::size_t n = along == Along::rows ? width : height;
  const std::size_t lines = along == Along::rows ? height : width;
  const std::size_t step = along == Along::rows ? 1 : width;
  if (n == 0) return;
  const float d = static_cast<float>(2.0 * static_cast<double>(radius) + 1.0);
  // Beyond a line's length every further position repeats an end value; a radius that large
  // (no real screen's scale gives one) sums those repeats by multiplication.
  constexpr std::size_t kSummedOneByOne = std::size_t{1} << 16;
  std::vector<std::array<float, 3>> copy(n);
  for (std::size_t line = 0; line < lines; ++line) {
    const std::size_t first = along == Along::rows ? line * width : line;
    for (std::size_t p = 0; p < n; ++p)
      for (int c = 0; c < 3; ++c) copy[p][c] = rgb[(first + p * step) * 3 + c];
    std::array<float, 3> sum{};
    if (radius <= kSummedOneByOne) {
      const auto r = static_cast<std::int64_t>(radius);
      for (std::int64_t at = -r; at <= r; ++at)
        for (int c = 0; c < 3; ++c) sum[c] += copy[clamped_to_line(at, n)][c];
    } else {
      const double below = static_cast<double>(radius) + 1.0;  // positions -radius..0
      const double inside = static_cast<double>(std::min(radius, n - 1));
      const double beyond = static_cast<double>(radius) - inside;
      for (int c = 0; c < 3; ++c) {
        sum[c] = static_cast<float>(below) * copy[0][c];
        for (std::size_t at = 1; at <= std::min(radius, n - 1); ++at) sum[c] += copy[at][c];
        sum[c] += static_cast<float>(beyond) * copy[n - 1][c];
      }
    }
    for (std::size_t p = 0; p < n; ++p) {
      const std::size_t out = (first + p * step) * 3;
      for (int c = 0; c < 3; ++c) rgb[out + c] = sum[c] / d;
      const std::size_t add = radius >= n ? n - 1 : std::min(p + radius + 1, n - 1);
      const std::size_t sub = p > radius ? p - radius : 0;
      for (int c = 0; c < 3; ++c) {
        sum[c] += copy[add][c];
        sum[c] -= copy[sub][c];
      }
    }
  }
}

Filled fill(MutablePixels pixels, std::span<const Mark> marks, double scale) {
  if (!pixels.whole()) return Filled::ShortBuffer;
  const FillSizes sizes = fill_sizes(scale);
  std::vector<Block> blocks;
  blocks.reserve(marks.size());
  for (const Mark& mark : marks) blocks.push_back(filled_block(pixels, mark, sizes));
  for (const Block& block : blocks) {
    for (std::size_t i = 0; i < block.rgb.size(); ++i) {
      const std::uint64_t row = block.y + i / block.width, col = block.x + i % block.width;
      const std::size_t at = (row * pixels.width + col) * 4;
      for (int c = 0; c < 3; ++c) pixels.rgba[at + c] = block.rgb[i][c];
      pixels.rgba[at + 3] = 255;
    }
  }
  return Filled::Done;
}

}  // namespace recorder_core::capture::redact
