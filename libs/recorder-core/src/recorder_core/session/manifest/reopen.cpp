// A manifest step back as a session step.
#include "recorder_core/session/manifest/reopen.hpp"

#include <cmath>

#include "recorder_core/capture/bubble.hpp"
#include "recorder_core/language/language.hpp"

namespace recorder_core::session::manifest {

namespace {

using capture::geometry::PctRect;

std::optional<PctRect> rect_of(const std::optional<PercentBox>& b) {
  if (!b) return std::nullopt;
  return PctRect{b->x, b->y, b->width, b->height};
}

capture::element::ElementInfo info_of(const Element& e) {
  using capture::element::Surface;
  using capture::element::SwitchState;
  capture::element::ElementInfo info;
  info.role = e.role;
  info.name = e.name;
  if (e.bounds)
    info.bounds = capture::element::Rect{e.bounds->x, e.bounds->y, e.bounds->width, e.bounds->height};
  info.secure = e.secure;
  info.identifier = e.identifier;
  info.surface = e.surface == "menu"     ? Surface::menu
                 : e.surface == "dialog" ? Surface::dialog
                                         : Surface::neither;
  info.switched = !e.switched ? SwitchState::unknown : *e.switched ? SwitchState::on : SwitchState::off;
  info.context.section = e.section;
  info.context.siblings = e.siblings;
  info.context.near = e.near;
  return info;
}

}  // namespace

std::pair<state::Reopened, Edits> reopen(const Step& step, const std::vector<Display>& displays,
                                         const std::filesystem::path& folder, std::string frame_url) {
  using capture::title::Gesture;
  using capture::title::Input;
  using capture::title::Wording;
  state::Reopened r;
  r.input = step.action == Verb::click  ? Input::press
            : step.action == Verb::type ? Input::typing
                                        : Input::none;
  const Kind& k = step.kind;
  r.press = state::Press{k.button == Side::right, k.count,           k.modifiers.control,
                         k.modifiers.option,      k.modifiers.shift, k.modifiers.command};

  // The gesture again from what was stored; a key chord's own key is not kept.
  Gesture gesture = Gesture::type();
  if (r.input == Input::press)
    gesture = Gesture::click(state::click_kind_of(r.press));
  else if (r.input == Input::none)
    gesture = Gesture::key({});
  std::optional<std::string> app_name;
  if (step.app) app_name = step.app->name;
  Wording words =
      Wording::leaving_in(language::IN_USE.get(), std::move(gesture), std::nullopt, std::move(app_name), {});
  if (words.app.name && step.app && step.app->key && !step.app->key->empty())
    words.app.bundle_id = step.app->key;
  std::optional<std::string_view> version;
  if (step.app && step.app->version) version = *step.app->version;
  words = Wording::versioned(words, version);
  words = Wording::after(words, step.outcome);
  words.title = step.title;
  words.detail = step.detail;
  if (step.description) {
    words.description = step.description;
  } else {
    std::optional<std::string_view> detail;
    if (step.detail) detail = *step.detail;
    words.description = detail ? capture::bubble::described_to(detail, {}, 160) : std::nullopt;
  }
  r.wording = std::move(words);
  if (step.element) r.element = info_of(*step.element);

  // The frame's place on the screen, from the click, the marker and the scale.
  const double scale = std::isfinite(step.frame.scale) && step.frame.scale > 0 ? step.frame.scale : 1;
  const capture::element::Rect place{step.click.x - step.marker.pixelX / scale,
                                     step.click.y - step.marker.pixelY / scale, step.frame.pixelWidth / scale,
                                     step.frame.pixelHeight / scale};
  if (step.clickX && step.clickY) {
    capture::geometry::Geometry g;
    g.clickX = *step.clickX;
    g.clickY = *step.clickY;
    g.targetRect = rect_of(step.targetRect);
    if (step.action == Verb::type) {
      g.zoomRegion = rect_of(step.zoomRegion);
      g.zoom = step.zoom.value_or(false);
    } else {
      const auto computed =
          capture::geometry::zoom_region(g.targetRect, capture::geometry::PctPoint{g.clickX, g.clickY});
      g.zoomRegion = step.zoomRegion ? rect_of(step.zoomRegion) : computed;
      g.zoom = step.zoom.value_or(computed.has_value());
    }
    r.geometry = g;
  } else {
    capture::geometry::FrameSpace space;
    space.pixel_width = step.frame.pixelWidth;
    space.pixel_height = step.frame.pixelHeight;
    space.origin_x = place.x;
    space.origin_y = place.y;
    space.area_width = place.width;
    space.area_height = place.height;
    space.scale = scale;
    std::optional<capture::element::Rect> target;
    if (r.element) target = r.element->bounds;
    r.geometry =
        capture::geometry::Geometry::of(space, step.click.x, step.click.y, target, step.action != Verb::type);
  }

  if (step.display < displays.size()) {
    const Display& d = displays[step.display];
    r.display = capture::element::Rect{d.x, d.y, d.width, d.height};
  } else {
    r.display = place;
  }
  r.frame_file = folder / step.frame.file;
  r.frame_url = std::move(frame_url);
  r.seq = step.seq;
  r.captured_at_ms = step.capturedAt;
  r.click_x = step.click.x;
  r.click_y = step.click.y;
  r.marker_x = step.marker.pixelX;
  r.marker_y = step.marker.pixelY;
  r.accessibility_granted = step.accessibilityGranted;
  r.pixel_width = step.frame.pixelWidth;
  r.pixel_height = step.frame.pixelHeight;
  r.scale = step.frame.scale;
  r.inset_x = step.frame.inset.x;
  r.inset_y = step.frame.inset.y;
  if (step.redacted) r.boxes = step.redactions;
  return {std::move(r), Edits{step.notes, step.after, step.annotations, step.rename, step.bubble}};
}

}  // namespace recorder_core::session::manifest
