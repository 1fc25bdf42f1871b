// Building the manifest from what the session knows.
#include <algorithm>
#include <cmath>

#include "recorder_core/session/manifest/building.hpp"

#include "base/unicode.hpp"
#include "recorder_core/session/store/layout.hpp"

namespace recorder_core::session::manifest {

double hundredths(double x) {
  const double r = std::round(x * 100) / 100;
  return std::isfinite(r) ? r : 0;
}

Display display_entry(double x, double y, double width, double height, double scale) {
  return Display{hundredths(x), hundredths(y), hundredths(width), hundredths(height),
                 std::isfinite(scale) ? scale : 0};
}

std::uint64_t version_of(const std::vector<Step>& steps) {
  bool covered = false;
  for (const auto& s : steps) {
    if (s.action == Verb::key) return 3;
    if (store::covering_parts(s.frame.file)) covered = true;
  }
  return covered ? 2 : 1;
}

namespace {

double finite_or_0(double d) { return std::isfinite(d) ? d : 0; }

Verb verb_of(capture::title::Action action) {
  switch (action) {
    case capture::title::Action::type:
      return Verb::type;
    case capture::title::Action::key:
      return Verb::key;
    case capture::title::Action::click:
      break;
  }
  return Verb::click;
}

std::optional<std::string> set_text(const std::optional<std::string>& s) {
  if (!s || s->empty()) return std::nullopt;
  return s;
}

Element element_of(const capture::element::ElementInfo& info) {
  using capture::element::Surface;
  using capture::element::SwitchState;
  Element e;
  e.role = info.role;
  e.name = info.name;
  if (info.bounds) e.bounds = Bounds{info.bounds->x, info.bounds->y, info.bounds->width, info.bounds->height};
  e.secure = info.secure;
  e.identifier = info.identifier;
  if (info.surface == Surface::menu) e.surface = "menu";
  if (info.surface == Surface::dialog) e.surface = "dialog";
  if (info.switched != SwitchState::unknown) e.switched = info.switched == SwitchState::on;
  e.section = info.context.section;
  e.siblings = info.context.siblings;
  e.near = info.context.near;
  return e;
}

std::optional<PercentBox> box_of(const std::optional<capture::geometry::PctRect>& r) {
  if (!r) return std::nullopt;
  return PercentBox{r->x, r->y, r->width, r->height};
}

}  // namespace

Step step_of(const draft::DraftStep& d, std::uint64_t display) {
  Step s;
  s.index = d.index;
  s.seq = d.seq;
  s.capturedAt = d.captured_at_ms;
  s.action = verb_of(d.wording.action);
  s.kind = Kind{d.press.right ? Side::right : Side::left, d.press.count,
                Held{d.press.control, d.press.option, d.press.shift, d.press.command}};
  s.title = d.wording.title;
  s.detail = d.wording.detail;
  s.description = d.wording.description;
  s.rename = d.nameOverride;
  s.bubble = d.descriptionOverride;
  if (d.element) s.element = element_of(*d.element);
  s.click = Point{finite_or_0(d.click_x), finite_or_0(d.click_y)};
  s.marker = Pixel{finite_or_0(d.marker_x), finite_or_0(d.marker_y)};
  s.clickX = d.geometry.clickX;
  s.clickY = d.geometry.clickY;
  s.targetRect = box_of(d.geometry.targetRect);
  s.zoomRegion = box_of(d.geometry.zoomRegion);
  s.zoom = d.geometry.zoom;
  const auto name = store::last_component(d.frame_file);
  s.frame =
      FrameFile{name ? base::unicode::lossy(*name) : std::string(), d.frame.pixel_width, d.frame.pixel_height,
                finite_or_0(d.frame.scale), Offset{d.frame.inset_x, d.frame.inset_y}};
  s.display = display;
  s.accessibilityGranted = d.accessibility_granted;
  s.redacted = d.frame.boxes.has_value();
  if (d.frame.boxes) s.redactions = *d.frame.boxes;
  if (d.wording.app.name) {
    s.app = StepApp{*d.wording.app.name, set_text(d.wording.app.bundle_id), set_text(d.wording.app.version)};
  }
  s.outcome = d.wording.opened;
  s.notes = d.notes;
  s.after = d.after;
  s.annotations = d.annotations;
  return s;
}

Manifest Manifest::of(const Facts& facts) {
  Manifest m;
  About& about = m.recording;
  for (const auto& d : facts.steps) {
    const Display entry =
        display_entry(d.frame.area.x, d.frame.area.y, d.frame.area.width, d.frame.area.height, d.frame.scale);
    auto at = std::find(about.displays.begin(), about.displays.end(), entry);
    const auto position = static_cast<std::uint64_t>(at - about.displays.begin());
    if (at == about.displays.end()) about.displays.push_back(entry);
    m.steps.push_back(step_of(d, position));
  }
  m.v = version_of(m.steps);
  about.appVersion = facts.appVersion;
  about.startedAt = facts.startedAt;
  about.endedAt = facts.endedAt;
  about.end = facts.end;
  about.accounting =
      Accounting{facts.steps.size() + facts.removed.size(), facts.dropped, facts.droppedBy, facts.ignored};
  about.title = facts.title;
  about.zoomEnabled = facts.zoomEnabled;
  about.unblurred = facts.unblurred;
  about.dataMasking = facts.dataMasking;
  about.linked = facts.linked;
  about.system = facts.system;
  m.removed = facts.removed;
  m.upload = facts.upload;
  return m;
}

}  // namespace recorder_core::session::manifest
