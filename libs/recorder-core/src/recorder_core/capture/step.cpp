#include "recorder_core/capture/step.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "base/clock.hpp"
#include "base/log.hpp"
#include "recorder_core/capture/element.hpp"
#include "recorder_core/capture/step/pipeline.hpp"

namespace recorder_core::capture::step {

namespace json = base::json;

Crossing Crossing::of(const FrameRef& frame) {
  Crossing out{frame.url, {}, frame.scale, frame.pixel_width, frame.pixel_height};
  const double width = std::max<std::uint32_t>(frame.pixel_width, 1);
  const double height = std::max<std::uint32_t>(frame.pixel_height, 1);
  if (!frame.boxes) return out;
  auto pct = [](std::uint32_t pixels, double size) { return static_cast<double>(pixels) * 100 / size; };
  for (const redact::Mark& mark : *frame.boxes) {
    if (mark.kind != redact::MarkKind::byHand) continue;
    out.boxes.push_back(geometry::PctRect{pct(mark.x, width), pct(mark.y, height), pct(mark.width, width),
                                          pct(mark.height, height)});
  }
  return out;
}

const json::Fields<Crossing>& json_fields(std::type_identity<Crossing>) {
  static const json::Fields<Crossing> kFields{
      "Crossing",
      {
          json::field("url", &Crossing::url),
          json::field("pixelWidth", &Crossing::pixelWidth),
          json::field("pixelHeight", &Crossing::pixelHeight),
          json::field("scale", &Crossing::scale, {.write = element::json_number}),
          json::field("boxes", &Crossing::boxes),
      }};
  return kFields;
}

std::uint64_t now_ms() {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(clock_seam().get()->wall_ms(), 0));
}

void forget_frame(std::string_view url) { base::log::debug("capture::step::forget_frame {}", url); }

namespace {

std::atomic<std::uint64_t>& discards() {
  static std::atomic<std::uint64_t> count{0};
  return count;
}

}  // namespace

void discard_frames() {
  {
    std::lock_guard lock(FRAMES.mutex);
    ++FRAMES.store.generation;
  }
  discards().fetch_add(1);
}

std::uint64_t discard_frames_calls() { return discards().load(); }

}  // namespace recorder_core::capture::step
