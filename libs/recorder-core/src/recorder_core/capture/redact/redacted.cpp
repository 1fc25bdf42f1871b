#include "recorder_core/capture/redact/redacted.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "recorder_core/capture/redact/fill.hpp"

namespace recorder_core::capture::redact {

Text Redacted::take_text() {
  Text text;
  text.lines = std::exchange(lines, {});
  text.marks = marks;
  text.shown = frame.shown;
  text.shown_around = frame.shown_around;
  text.regular = frame.regular;
  text.bounds = frame.bounds;
  text.scale = frame.scale;
  text.unblurred = unblurred;
  return text;
}

Redacted Redacted::padded_to(std::optional<frame::PixelSize> target) && {
  const std::uint32_t left = frame.pad_left;
  const std::uint32_t top = frame.pad_top;
  Redacted out{std::move(frame).padded_to(target), std::move(marks), {}, unblurred};
  // Unsigned arithmetic wraps: a picture moved left or up moves its marks the same way.
  const std::uint32_t dx = out.frame.pad_left - left;
  const std::uint32_t dy = out.frame.pad_top - top;
  for (Mark& mark : out.marks) {
    mark.x += dx;
    mark.y += dy;
  }
  return out;
}

std::expected<frame::Frame, frame::CaptureError> Redacted::encode() && {
  lines.clear();
  auto encoded = std::move(frame).encode();
  if (encoded) encoded->boxes = std::move(marks);
  return encoded;
}

namespace {

std::uint32_t saturated(std::uint32_t a, std::uint32_t b) {
  const std::uint32_t sum = a + b;
  return sum < a ? std::numeric_limits<std::uint32_t>::max() : sum;
}

frame::CaptureError not_covered() { return {frame::CaptureError::Kind::NotRedacted, {}}; }

}  // namespace

std::expected<Covered, frame::CaptureError> cover(std::span<const std::uint8_t> stored, const step::FrameRef& frame,
                                                  std::span<const Mark> by_hand, std::string url) {
  if (!frame.boxes) return std::unexpected(not_covered());
  std::vector<Mark> marks;
  for (const Mark& mark : *frame.boxes)
    if (mark.kind != MarkKind::byHand) marks.push_back(mark);
  const std::size_t first_hand = marks.size();
  for (const Mark& mark : by_hand) {
    const std::uint32_t right = std::min(frame.pixel_width, saturated(mark.x, mark.width));
    const std::uint32_t bottom = std::min(frame.pixel_height, saturated(mark.y, mark.height));
    if (right <= mark.x || bottom <= mark.y) continue;
    marks.push_back({MarkKind::byHand, mark.x, mark.y, right - mark.x, bottom - mark.y});
  }

  Covered out{frame, std::nullopt};
  out.frame.url = std::move(url);
  if (by_hand.empty()) {
    out.frame.boxes = std::move(marks);
    return out;
  }
  const frame::DisplayBounds bounds{frame.area.x, frame.area.y, frame.area.width, frame.area.height};
  auto decoded = frame::Grabbed::decoded(stored, frame.pixel_width, frame.pixel_height, bounds, frame.scale);
  if (!decoded) return std::unexpected(decoded.error());
  const std::span<const Mark> hand(marks.data() + first_hand, marks.size() - first_hand);
  const MutablePixels pixels{decoded->pixels, decoded->width, decoded->height};
  if (fill(pixels, hand, frame.scale) == Filled::ShortBuffer) return std::unexpected(not_covered());
  Redacted redacted{std::move(*decoded), marks, {}, {}};
  auto encoded = std::move(redacted).encode();
  if (!encoded) return std::unexpected(encoded.error());
  out.frame.boxes = std::move(marks);
  out.picture = std::move(encoded->webp);
  return out;
}

}  // namespace recorder_core::capture::redact
