#include "recorder_core/capture/ocr.hpp"

namespace recorder_core::capture::ocr {

namespace {

PixelRect scaled_rect(const PixelRect& r, double sx, double sy) {
  return {r.x * sx, r.y * sy, r.width * sx, r.height * sy};
}

std::vector<std::optional<PixelRect>> scaled_boxes(const std::vector<std::optional<PixelRect>>& boxes,
                                                   double sx, double sy) {
  std::vector<std::optional<PixelRect>> out;
  out.reserve(boxes.size());
  for (const auto& b : boxes) out.push_back(b ? std::optional(scaled_rect(*b, sx, sy)) : std::nullopt);
  return out;
}

}  // namespace

std::vector<Reading> Line::readings() const {
  std::vector<Reading> out;
  out.reserve(1 + alternatives.size());
  out.push_back({text, boxes});
  for (const auto& [alt, alt_boxes] : alternatives) out.push_back({alt, alt_boxes});
  return out;
}

Line Line::scaled(double sx, double sy) const {
  Line out;
  out.text = text;
  out.boxes = scaled_boxes(boxes, sx, sy);
  for (const auto& [alt, alt_boxes] : alternatives)
    out.alternatives.emplace_back(alt, scaled_boxes(alt_boxes, sx, sy));
  out.bounds = scaled_rect(bounds, sx, sy);
  out.tile = scaled_rect(tile, sx, sy);
  return out;
}

}  // namespace recorder_core::capture::ocr
