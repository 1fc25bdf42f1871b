#include "recorder_core/capture/sample/ink.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace recorder_core::capture::sample {

namespace {

Colour colour_at(const redact::Pixels& f, std::size_t x, std::size_t y) {
  const std::size_t at = (y * f.width + x) * 4;
  return {static_cast<double>(f.rgba[at]), static_cast<double>(f.rgba[at + 1]),
          static_cast<double>(f.rgba[at + 2])};
}

double distance(const Colour& a, const Colour& b) {
  const double r = a[0] - b[0], g = a[1] - b[1], bl = a[2] - b[2];
  return std::sqrt(r * r + g * g + bl * bl);
}

// The part of an area that lies in the frame (and in its buffer).
Area in_frame(const redact::Pixels& f, Area a) {
  const std::size_t rows = f.width == 0 ? 0 : std::min<std::size_t>(f.height, f.rgba.size() / 4 / f.width);
  a.right = std::min<std::size_t>(a.right, f.width);
  a.bottom = std::min(a.bottom, rows);
  return a;
}

std::size_t less_by(std::size_t v, std::size_t by) { return v > by ? v - by : 0; }

int bin_of(const Colour& c) {
  return static_cast<int>(c[0]) / 16 * 256 + static_cast<int>(c[1]) / 16 * 16 + static_cast<int>(c[2]) / 16;
}

}  // namespace

Area Area::united(const Area& o) const {
  return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
}

Colour mean(std::span<const Colour> colours) {
  Colour sum{};
  for (const Colour& c : colours)
    for (int i = 0; i < 3; ++i) sum[i] += c[i];
  const double n = static_cast<double>(colours.size());
  return {sum[0] / n, sum[1] / n, sum[2] / n};
}

std::optional<Colour> background_around(const redact::Pixels& frame, const Area& area) {
  const Area inner{less_by(area.left, 1), less_by(area.top, 1), area.right + 1,
                   std::min<std::size_t>(area.bottom + 1, frame.height)};
  const Area outer =
      in_frame(frame, {less_by(area.left, 3), less_by(area.top, 3), area.right + 3, area.bottom + 3});
  std::vector<Colour> border;
  for (std::size_t y = outer.top; y < outer.bottom; ++y)
    for (std::size_t x = outer.left; x < outer.right; ++x)
      if (y < inner.top || y >= inner.bottom || x < inner.left || x >= inner.right)
        border.push_back(colour_at(frame, x, y));
  if (border.empty()) return std::nullopt;

  std::vector<std::size_t> counts(4096);
  for (const Colour& c : border) ++counts[bin_of(c)];
  int mode = 0;
  for (int bin = 1; bin < 4096; ++bin)
    if (counts[bin] >= counts[mode]) mode = bin;
  std::vector<Colour> in_mode;
  for (const Colour& c : border)
    if (bin_of(c) == mode) in_mode.push_back(c);
  const Colour m = mean(in_mode);
  std::vector<Colour> close;
  for (const Colour& c : border)
    if (std::abs(c[0] - m[0]) <= 16.0 && std::abs(c[1] - m[1]) <= 16.0 && std::abs(c[2] - m[2]) <= 16.0)
      close.push_back(c);
  if (close.size() * 2 < border.size()) return std::nullopt;
  return mean(close);
}

std::optional<Colour> ink_within(const redact::Pixels& frame, const Area& area, const Colour& background) {
  const Area a = in_frame(frame, area);
  if (a.empty()) return std::nullopt;
  std::vector<std::pair<Colour, double>> pixels;
  double most = 0;
  for (std::size_t y = a.top; y < a.bottom; ++y)
    for (std::size_t x = a.left; x < a.right; ++x) {
      const Colour c = colour_at(frame, x, y);
      pixels.emplace_back(c, distance(c, background));
      most = std::max(most, pixels.back().second);
    }
  if (most < 48.0) return std::nullopt;
  std::vector<Colour> strongest;
  for (const auto& [c, d] : pixels)
    if (d >= 0.8 * most) strongest.push_back(c);
  return mean(strongest);
}

std::optional<Inked> inked(const redact::Pixels& frame, const Area& area_given, const Area& box,
                           const Colour& background, const Colour& ink) {
  const Area area = in_frame(frame, area_given);
  if (area.empty()) return std::nullopt;
  const double threshold = 0.5 * distance(ink, background);
  const auto is_ink = [&](std::size_t x, std::size_t y) {
    return distance(colour_at(frame, x, y), background) >= threshold;
  };
  const std::size_t h = area.height();
  const std::size_t reach = (h + 3) / 4;
  const std::size_t r0 = std::max(box.top, less_by(area.top, reach));
  const std::size_t r1 = std::min({box.bottom, area.bottom + reach, std::size_t{frame.height}});
  if (r1 <= r0) return std::nullopt;

  std::vector<std::size_t> counts(r1 - r0);
  for (std::size_t y = r0; y < r1; ++y) {
    std::size_t n = 0;
    for (std::size_t x = area.left; x < area.right; ++x) n += is_ink(x, y);
    // A rule, an underline or a filled bar across the value is not text.
    counts[y - r0] = static_cast<double>(n) >= 0.7 * static_cast<double>(area.width()) ? 0 : n;
  }
  const auto count = [&](std::size_t y) { return counts[y - r0]; };

  const std::size_t middle = std::clamp((area.top + area.bottom) / 2, r0, r1 - 1);
  std::optional<std::size_t> start;
  for (std::size_t d = 0; !start && (middle >= r0 + d || middle + d < r1); ++d) {
    if (middle >= r0 + d && count(middle - d) > 0)
      start = middle - d;
    else if (middle + d < r1 && count(middle + d) > 0)
      start = middle + d;
  }
  if (!start) return std::nullopt;

  const std::size_t gap = std::max<std::size_t>(2, h / 6);
  std::size_t top = *start, last = *start;
  for (std::size_t y = *start, run = 0; y > r0;) {
    --y;
    if (count(y) > 0) {
      top = y;
      run = 0;
    } else if (++run > gap) {
      break;
    }
  }
  for (std::size_t y = *start + 1, run = 0; y < r1; ++y) {
    if (count(y) > 0) {
      last = y;
      run = 0;
    } else if (++run > gap) {
      break;
    }
  }

  std::size_t densest = 0;
  for (std::size_t y = top; y <= last; ++y) densest = std::max(densest, count(y));
  const double t = 0.3 * static_cast<double>(densest);
  std::size_t baseline = top + 1;
  for (std::size_t y = last + 1; y > top; --y) {
    if (static_cast<double>(count(y - 1)) >= t) {
      baseline = y;
      break;
    }
  }

  const auto column_inked = [&](std::size_t x, std::size_t from, std::size_t to) {
    for (std::size_t y = from; y < to; ++y)
      if (is_ink(x, y)) return true;
    return false;
  };
  std::optional<std::size_t> body_left;
  for (std::size_t x = area.left; x < area.right && !body_left; ++x)
    if (column_inked(x, top, baseline)) body_left = x;
  if (!body_left) return std::nullopt;

  Inked out{.body_left = *body_left, .body_top = top, .baseline = baseline};
  out.ink_box.top = top;
  out.ink_box.bottom = last + 1;
  out.ink_box.left = *body_left;
  for (std::size_t x = area.left; x < area.right; ++x)
    if (column_inked(x, top, last + 1)) {
      out.ink_box.left = x;
      break;
    }
  out.ink_box.right = out.ink_box.left + 1;
  for (std::size_t x = area.right; x > area.left; --x)
    if (column_inked(x - 1, top, last + 1)) {
      out.ink_box.right = x;
      break;
    }
  return out;
}

std::pair<std::optional<std::size_t>, std::optional<std::size_t>> neighbours(const redact::Pixels& frame,
                                                                             const Inked& inked,
                                                                             const Colour& background,
                                                                             const Colour& ink) {
  const double d = distance(ink, background);
  const std::size_t rows_end = in_frame(frame, {0, 0, 0, inked.ink_box.bottom}).bottom;
  const auto at_level = [&](std::size_t x, double f) {
    for (std::size_t y = inked.ink_box.top; y < rows_end; ++y)
      if (distance(colour_at(frame, x, y), background) >= f * d) return true;
    return false;
  };
  const auto faint = [&](std::size_t x) { return at_level(x, 0.15) && !at_level(x, 0.5); };
  const std::size_t width = frame.width;
  const std::size_t h =
      std::max<std::size_t>(1, inked.baseline > inked.body_top ? inked.baseline - inked.body_top : 0);

  std::size_t l = std::min(inked.ink_box.left, width);
  for (int moved = 0; moved < 2 && l > 0 && faint(l - 1); ++moved) --l;
  std::size_t r = std::min(inked.ink_box.right, width);
  for (int moved = 0; moved < 2 && r < width && faint(r); ++moved) ++r;

  std::optional<std::size_t> left, right;
  const std::size_t left_reach = less_by(l, 4 * h);
  for (std::size_t x = l; x > left_reach; --x)
    if (at_level(x - 1, 0.15)) {
      left = x;
      break;
    }
  const std::size_t right_reach = std::min(width, r + 4 * h);
  for (std::size_t x = r; x < right_reach; ++x)
    if (at_level(x, 0.15)) {
      right = x;
      break;
    }
  return {left, right};
}

}  // namespace recorder_core::capture::sample
