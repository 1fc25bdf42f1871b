#include "recorder_core/capture/step.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "base/clock.hpp"
#include "base/files.hpp"
#include "base/ids.hpp"
#include "base/log.hpp"
#include "recorder_core/capture/element.hpp"
#include "recorder_core/capture/step/pipeline.hpp"
#include "recorder_core/scheme_path.hpp"
#include "recorder_core/session/store/layout.hpp"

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

namespace {

void forget(std::string_view url) {
  std::lock_guard lock(FRAMES.mutex);
  FRAMES.store.forget(url);
}

shell::Response no_frame(std::uint16_t status) { return shell::Response{status, {}, {}}; }

}  // namespace

void forget_frame(std::string_view url) {
  base::log::debug("capture::step::forget_frame {}", url);
  forget(url);
}

void moved_frame(std::string_view url) { forget(url); }

void discard_frames() {
  std::lock_guard lock(FRAMES.mutex);
  FRAMES.store.frames.clear();
  ++FRAMES.store.generation;
  FRAMES.store.size.reset();
}

shell::Response serve_frame(shell::App&, const shell::Request& request) {
  const std::string_view id = request_path(request.url);
  if (!base::ids::is_id(id, true)) return no_frame(400);
  shell::Response found{200, {{"Content-Type", "image/webp"}, {"Cache-Control", "no-store"}}, {}};
  {
    std::lock_guard lock(FRAMES.mutex);
    if (SharedBytes held = FRAMES.store.find(id)) {
      found.body = std::string(view_of(held));
      return found;
    }
  }
  const auto file = services_seam().get()->frame_path_for(id);
  if (!file) return no_frame(404);
  auto read = base::files::read_whole(
      *file, base::files::WholeRead{.follow = base::files::Follow::no, .at_most = session::store::kFrameMaxBytes});
  if (!read) return no_frame(404);
  found.body = std::move(*read);
  return found;
}

json::Ordered to_json(const CapturedStep& step) {
  json::Ordered out = json::Ordered::object();
  geometry::write_flat(step.geometry, out);
  out["element"] = step.element ? json::to_ordered(*step.element) : json::Ordered();
  title::write_flat(step.wording, out);
  out["id"] = step.id;
  out["frame"] = json::to_ordered(Crossing::of(step.frame));
  out["point"] = json::to_ordered(step.click);
  json::Ordered kind = json::Ordered::object();
  kind["ctrl"] = step.kind.control;
  kind["alt"] = step.kind.option;
  kind["shift"] = step.kind.shift;
  kind["cmd"] = step.kind.command;
  kind["clicks"] = step.kind.count;
  kind["right"] = step.kind.right;
  out["kind"] = std::move(kind);
  out["click"] = json::to_ordered(tap::ClickPayload{step.marker_x, step.marker_y});
  out["capturedAtMs"] = step.captured_at_ms;
  out["accessibilityGranted"] = step.accessibility_granted;
  return out;
}

}  // namespace recorder_core::capture::step
