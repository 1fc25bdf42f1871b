#include "recorder_core/capture/geometry.hpp"

#include <cmath>

#include "base/expected.hpp"

namespace recorder_core::capture::geometry {

namespace {

namespace json = base::json;

// Clamps by hand: a NaN gives the lower bound, which std::clamp leaves undefined.
double clamped(double v, double lo, double hi) {
  if (std::isnan(v) || v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

double round2(double v) { return std::round(v * 100) / 100; }
double floor2(double v) { return std::floor(v * 100) / 100; }

// Hundredths of a percent of a pixel coordinate along an axis of `size` pixels.
long hundredths(double pixel, double size) {
  if (!(std::isfinite(size) && size > 0) || !std::isfinite(pixel)) return 0;
  return static_cast<long>(clamped(std::round(pixel / size * 100 * 100), 0, 10000));
}

double percent(double pixel, double size) { return static_cast<double>(hundredths(pixel, size)) / 100; }

// The rounded edges of a span on one axis, clipped to the picture; none when empty.
struct Edges {
  long low;
  long size;
};
std::optional<Edges> clipped(double start_pixel, double end_pixel, double inset, double picture_end,
                             double pixel_size) {
  // A NaN edge stays NaN (and so 0 hundredths) rather than taking the other bound.
  const double low = std::isnan(start_pixel) ? start_pixel : std::fmax(start_pixel, inset);
  const double high =
      std::isnan(end_pixel) ? end_pixel : std::fmin(std::fmin(end_pixel, picture_end), pixel_size);
  const long l = hundredths(low, pixel_size);
  const long h = hundredths(high, pixel_size);
  if (h - l <= 0) return std::nullopt;
  return Edges{l, h - l};
}

// One axis of the region around a control: start and size.
std::pair<double, double> around(double start, double size) {
  const double zone = std::fmin(100, std::fmax(size + 16, 40));
  const double centre = start + size * 0.5;
  const double x0 = clamped(centre - 0.5 * zone, 0, 100);
  const double at = round2(std::fmin(std::fmax(100 - zone, 0), x0));
  return {at, std::fmax(0, floor2(std::fmin(100 - at, zone)))};
}

// One axis of the 40 percent box around a click.
std::pair<double, double> around_click(double c) {
  const double inner = std::isnan(c) ? -20 : clamped(c, 0, 100) - 20;
  const double at = round2(std::fmin(60, clamped(inner, 0, 100)));
  return {at, std::fmax(0, floor2(std::fmin(100 - at, 40)))};
}

}  // namespace

Geometry Geometry::of(const FrameSpace& s, double click_x, double click_y,
                      const std::optional<element::Rect>& target, bool zoomable) {
  Geometry g;
  g.clickX = percent((click_x - s.origin_x) * s.scale + s.inset_x, s.pixel_width);
  g.clickY = percent((click_y - s.origin_y) * s.scale + s.inset_y, s.pixel_height);
  if (target) {
    const auto x = clipped((target->x - s.origin_x) * s.scale + s.inset_x,
                           (target->x + target->width - s.origin_x) * s.scale + s.inset_x, s.inset_x,
                           s.inset_x + s.area_width * s.scale, s.pixel_width);
    const auto y = clipped((target->y - s.origin_y) * s.scale + s.inset_y,
                           (target->y + target->height - s.origin_y) * s.scale + s.inset_y, s.inset_y,
                           s.inset_y + s.area_height * s.scale, s.pixel_height);
    if (x && y) {
      // Sizes are differences of the rounded edges, so edges meet exactly.
      g.targetRect = PctRect{static_cast<double>(x->low) / 100, static_cast<double>(y->low) / 100,
                             static_cast<double>(x->size) / 100, static_cast<double>(y->size) / 100};
    }
  }
  if (zoomable) {
    g.zoomRegion = zoom_region(g.targetRect, PctPoint{g.clickX, g.clickY});
    g.zoom = g.zoomRegion.has_value();
  }
  return g;
}

std::optional<PctRect> zoom_region(const std::optional<PctRect>& target,
                                   const std::optional<PctPoint>& click) {
  if (target && target->width > 0 && target->height > 0) {
    const auto [x, width] = around(target->x, target->width);
    const auto [y, height] = around(target->y, target->height);
    return PctRect{x, y, width, height};
  }
  if (click) {
    const auto [x, width] = around_click(click->x);
    const auto [y, height] = around_click(click->y);
    return PctRect{x, y, width, height};
  }
  return std::nullopt;
}

std::optional<PctRect> zoom_by_hand(const PctRect& d) {
  if (!std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.width) || !std::isfinite(d.height)) {
    return std::nullopt;
  }
  const double width = floor2(clamped(d.width, 10, 100));
  const double height = floor2(clamped(d.height, 10, 100));
  const double x = std::fmin(round2(clamped(d.x, 0, 100 - width)), 100 - width);
  const double y = std::fmin(round2(clamped(d.y, 0, 100 - height)), 100 - height);
  return PctRect{x, y, width, height};
}

const json::Fields<PctRect>& json_fields(std::type_identity<PctRect>) {
  static const json::Fields<PctRect> kFields{"PctRect",
                                            {
                                                json::field("x", &PctRect::x),
                                                json::field("y", &PctRect::y),
                                                json::field("width", &PctRect::width),
                                                json::field("height", &PctRect::height),
                                            }};
  return kFields;
}

const json::Fields<Geometry>& json_fields(std::type_identity<Geometry>) {
  static const json::Fields<Geometry> kFields{"Geometry",
                                             {
                                                 json::field("clickX", &Geometry::clickX),
                                                 json::field("clickY", &Geometry::clickY),
                                                 json::field("targetRect", &Geometry::targetRect),
                                                 json::field("zoomRegion", &Geometry::zoomRegion),
                                                 json::field("zoom", &Geometry::zoom),
                                             }};
  return kFields;
}

void write_flat(const Geometry& g, json::Ordered& step) {
  json::Ordered flat = json::to_ordered(g);
  for (auto it = flat.begin(); it != flat.end(); ++it) step[it.key()] = std::move(it.value());
}

json::Result<PctRect> pct_rect_arg(const json::Value& args, std::string_view key) {
  const auto it = args.is_object() ? args.find(key) : args.end();
  if (!args.is_object() || it == args.end()) {
    return std::unexpected(json::Error{"missing field `" + std::string(key) + "`"});
  }
  return json::read<PctRect>(*it);
}

json::Result<std::optional<PctRect>> optional_pct_rect_arg(const json::Value& args, std::string_view key) {
  if (!args.is_object()) return std::optional<PctRect>{};
  const auto it = args.find(key);
  if (it == args.end() || it->is_null()) return std::optional<PctRect>{};
  BASE_TAKE(r, json::read<PctRect>(*it));
  return std::optional<PctRect>{r};
}

}  // namespace recorder_core::capture::geometry
