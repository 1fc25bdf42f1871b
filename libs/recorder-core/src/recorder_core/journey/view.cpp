#include "recorder_core/journey/view.hpp"

#include <algorithm>
#include <variant>

namespace recorder_core::journey {

const base::json::Fields<Rect>& json_fields(std::type_identity<Rect>) {
  static const base::json::Fields<Rect> kFields{"Rect",
                                                {
                                                    base::json::field("x", &Rect::x),
                                                    base::json::field("y", &Rect::y),
                                                    base::json::field("width", &Rect::width),
                                                    base::json::field("height", &Rect::height),
                                                }};
  return kFields;
}

namespace {

using base::json::Ordered;

Ordered rect_json(const Rect& r) {
  Ordered o = Ordered::object();
  o["x"] = r.x;
  o["y"] = r.y;
  o["width"] = r.width;
  o["height"] = r.height;
  return o;
}

template <class T, class F>
Ordered or_null(const std::optional<T>& v, F&& write) {
  return v ? write(*v) : Ordered(nullptr);
}

Ordered text_or_null(const std::optional<std::string>& s) { return s ? Ordered(*s) : Ordered(nullptr); }

Ordered texts(const std::vector<std::string>& list) {
  Ordered a = Ordered::array();
  for (const auto& s : list) a.push_back(s);
  return a;
}

bool contains(const spotlight::geometry::Rect& frame, double x, double y) {
  return frame.x <= x && x < frame.x + frame.width && frame.y <= y && y < frame.y + frame.height;
}

// Into card coordinates.
Rect on_card(const Rect& r, const Display& d) { return {r.x - d.frame.x, r.y - d.frame.y, r.width, r.height}; }

std::optional<std::string_view> way_role(const capture::step_check::By& by) {
  if (const auto* id = std::get_if<capture::step_check::Identifier>(&by)) return id->role;
  const auto& label = std::get<capture::step_check::Label>(by);
  if (label.role) return *label.role;
  return std::nullopt;
}

}  // namespace

Area area_of(const Display& display) {
  const auto& f = display.frame;
  const auto& v = display.visible;
  return {f.width,
          f.height,
          std::max(0.0, v.y - f.y),
          std::max(0.0, f.y + f.height - v.y - v.height),
          std::max(0.0, v.x - f.x),
          std::max(0.0, f.x + f.width - v.x - v.width)};
}

std::optional<Phase> phase_of(const state::Stage& stage) {
  using K = state::Stage::Kind;
  switch (stage.kind()) {
    case K::Start:
      return Phase::loading;
    case K::Looking:
      return Phase::looking;
    case K::Showing:
      return Phase::showing;
    case K::NotFound:
      return Phase::notFound;
    case K::Closed:
      return Phase::closed;
    case K::Away:
      return Phase::away;
    case K::Absent:
      return Phase::absent;
    case K::Told:
    case K::Held:
      return Phase::told;
    case K::Waiting:
      return Phase::waiting;
    case K::Done:
    case K::Stopped:
      return std::nullopt;
  }
  return std::nullopt;
}

Ordered json_of(const RunCardView& v) {
  Ordered o = Ordered::object();
  o["phase"] = code(v.phase);
  o["guide"] = v.guide;
  o["step"] = or_null(v.step, [](std::uint64_t s) { return Ordered(s); });
  o["steps"] = v.steps;
  o["title"] = text_or_null(v.title);
  o["description"] = text_or_null(v.description);
  o["app"] = text_or_null(v.app);
  o["typing"] = v.typing;
  o["back"] = v.back;
  o["paused"] = v.paused;
  o["shot"] = text_or_null(v.shot);
  o["problem"] = or_null(v.problem, [](payload::Problem p) { return Ordered(payload::code(p)); });
  o["target"] = or_null(v.target, rect_json);
  o["menu"] = or_null(v.menu, rect_json);
  o["area"] = or_null(v.area, [](const Area& a) {
    Ordered j = Ordered::object();
    j["width"] = a.width;
    j["height"] = a.height;
    j["top"] = a.top;
    j["bottom"] = a.bottom;
    j["left"] = a.left;
    j["right"] = a.right;
    return j;
  });
  o["already"] = v.already;
  o["appIcon"] = text_or_null(v.app_icon);
  Ordered alikes = Ordered::array();
  for (const auto& r : v.look_alikes) alikes.push_back(rect_json(r));
  o["lookAlikes"] = std::move(alikes);
  o["picking"] = v.picking;
  o["shotRect"] = or_null(v.shot_rect, [](const capture::element::Rect& r) {
    return rect_json({r.x, r.y, r.width, r.height});
  });
  o["shotClick"] = or_null(v.shot_click, [](const payload::Point& p) { return Ordered::array({p.x, p.y}); });
  o["reveal"] = text_or_null(v.reveal);
  o["keys"] = texts(v.keys);
  o["keysHeld"] = texts(v.keys_held);
  o["keysDone"] = v.keys_done;
  return o;
}

std::optional<CardPress> press_of(std::string_view text) { return base::named<CardPress>(text); }

std::optional<Display> display_at(const std::vector<Display>& displays, const std::optional<payload::Point>& pointer) {
  if (pointer)
    for (const auto& d : displays)
      if (contains(d.frame, pointer->x, pointer->y)) return d;
  if (displays.empty()) return std::nullopt;
  return displays.front();
}

Composed compose(const Composing& c, const std::vector<Display>& displays, const std::optional<Display>& before) {
  const state::Run& run = *c.run;
  const payload::Step& step = c.guide->steps.at(run.index);
  const auto kind = run.stage.kind();
  using K = state::Stage::Kind;

  std::optional<Rect> shown;
  if (const auto* s = run.stage.as<state::Stage::Showing>())
    shown = Rect{s->rect.x, s->rect.y, s->rect.width, s->rect.height};
  std::optional<Rect> target = kind == K::Showing ? shown : kind == K::Waiting ? c.found_last : std::nullopt;
  std::optional<Rect> reference = target ? target : c.look_area;

  Composed out;
  if (reference) {
    const double cx = reference->x + reference->width / 2, cy = reference->y + reference->height / 2;
    for (const auto& d : displays)
      if (contains(d.frame, cx, cy)) {
        out.display = d;
        break;
      }
  }
  if (!out.display) out.display = before;
  if (!out.display && !displays.empty()) out.display = displays.front();

  RunCardView& v = out.view;
  v.phase = *phase_of(run.stage);
  v.guide = c.guide->title;
  v.step = run.index + 1;
  v.steps = c.guide->steps.size();
  v.title = step.title;
  if (!step.description.empty()) v.description = step.description;
  if (!step.app_name.empty()) v.app = step.app_name;
  v.typing = step.kind == payload::StepKind::typing;
  v.back = run.index > 0;
  v.paused = run.paused;
  if (kind == K::NotFound || kind == K::Told || kind == K::Held) v.shot = c.shot;
  if (out.display) {
    const Display& d = *out.display;
    if (target) v.target = on_card(*target, d);
    const bool in_menu = step.surface == payload::Surface::menu && !(step.by && way_role(*step.by) == "AXMenuBarItem");
    if (in_menu && c.look_area) v.menu = on_card(*c.look_area, d);
    v.area = area_of(d);
    if (kind == K::Looking || kind == K::NotFound)
      for (const auto& r : c.look_alikes) v.look_alikes.push_back(on_card(r, d));
  }
  v.already = kind == K::Showing && c.already;
  v.app_icon = c.app_icon;
  v.picking = c.picking;
  v.shot_rect = step.target_rect;
  v.shot_click = step.click;
  if (kind == K::Showing) v.reveal = c.reveal;
  v.keys = c.keys;
  if (v.phase == Phase::told) v.keys_held = c.keys_held;
  v.keys_done = kind == K::Held;
  return out;
}

}  // namespace recorder_core::journey
