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

#include <cmath>

#include "recorder_core/capture/ocr/service.hpp"

namespace recorder_core::capture::ocr {

namespace {

// Offsets along one side: one when it fits, else as many as keep `overlap` between
// neighbours, the last flush with the far edge.
std::vector<std::uint32_t> offsets(std::uint32_t side, std::uint32_t size, std::uint32_t step) {
  if (side <= size) return {0};
  const std::uint32_t overlap = size - step;
  const std::uint32_t n = (side - overlap + step - 1) / step;
  std::vector<std::uint32_t> out;
  for (std::uint32_t i = 0; i < n; ++i) out.push_back(std::min(step * i, side - size));
  return out;
}

}  // namespace

std::vector<PixelRect> tiles(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return {};
  const double w = std::min(width, 1280u);
  const double h = std::min(height, 800u);
  std::vector<PixelRect> out;
  for (auto y : offsets(height, 800, 720))
    for (auto x : offsets(width, 1280, 920)) out.push_back({double(x), double(y), w, h});
  return out;
}

void warm_up() {
  base::log::debug("capture::ocr::warm_up");
  service().warm_up();
}

Answer Recognizer::read(Image image, Ranges ranges) const { return service().read(image, ranges); }

}  // namespace recorder_core::capture::ocr

namespace recorder_core::capture::ocr::platform {

std::optional<Picture> image_of(Image image) {
  if (image.width == 0 || image.height == 0) return std::nullopt;
  std::size_t row = 0, bytes = 0;
  if (__builtin_mul_overflow(std::size_t{image.width}, std::size_t{4}, &row) ||
      __builtin_mul_overflow(row, std::size_t{image.height}, &bytes) || image.rgba.size() < bytes) {
    return std::nullopt;
  }
  return Picture{{image.rgba.begin(), image.rgba.begin() + static_cast<std::ptrdiff_t>(bytes)},
                 image.width, image.height};
}

}  // namespace recorder_core::capture::ocr::platform
