// The step record and the records that hang from it.
#include <cmath>

#include "base/expected.hpp"
#include "recorder_core/session/extras_json.hpp"
#include "recorder_core/session/manifest.hpp"
#include "recorder_core/session/manifest/forms.hpp"

namespace recorder_core::session::manifest {

using namespace forms;
using base::json::Error;
using base::json::Record;
using base::json::RecordShape;

std::string_view code(Verb verb) {
  switch (verb) {
    case Verb::click:
      return "click";
    case Verb::type:
      return "type";
    case Verb::key:
      return "key";
  }
  return "click";
}

std::string_view code(Side side) { return side == Side::right ? "right" : "left"; }

namespace {

bool finite_box(double x, double y, double w, double h) {
  return std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h);
}

const char* outcome_name(capture::outcome::Outcome o) { return capture::outcome::code(o).data(); }

}  // namespace

// ---- Writers -------------------------------------------------------------------------------

Value value_of(const Held& r) {
  return Value{{"control", r.control}, {"option", r.option}, {"shift", r.shift}, {"command", r.command}};
}

Value value_of(const Kind& r) {
  return Value{{"button", code(r.button)}, {"count", r.count}, {"modifiers", value_of(r.modifiers)}};
}

Value value_of(const StepApp& r) {
  return Value{{"name", r.name}, {"key", text(r.key)}, {"version", text(r.version)}};
}

Value value_of(const Bounds& r) {
  return Value{
      {"x", number(r.x)}, {"y", number(r.y)}, {"width", number(r.width)}, {"height", number(r.height)}};
}

Value value_of(const PercentBox& r) {
  return Value{
      {"x", number(r.x)}, {"y", number(r.y)}, {"width", number(r.width)}, {"height", number(r.height)}};
}

Value value_of(const Point& r) { return Value{{"x", number(r.x)}, {"y", number(r.y)}}; }
Value value_of(const Pixel& r) { return Value{{"pixelX", number(r.pixelX)}, {"pixelY", number(r.pixelY)}}; }
Value value_of(const Offset& r) { return Value{{"x", r.x}, {"y", r.y}}; }

Value value_of(const FrameFile& r) {
  return Value{{"file", r.file},
               {"pixelWidth", r.pixelWidth},
               {"pixelHeight", r.pixelHeight},
               {"scale", number(r.scale)},
               {"inset", value_of(r.inset)}};
}

Value value_of(const Element& r) {
  // Bounds that are not finite would be refused on reading: written absent.
  const bool bounds = r.bounds && finite_box(r.bounds->x, r.bounds->y, r.bounds->width, r.bounds->height);
  Value out{{"role", r.role},
            {"name", text(r.name)},
            {"bounds", bounds ? value_of(*r.bounds) : Value(nullptr)},
            {"secure", r.secure},
            {"identifier", text(r.identifier)},
            {"surface", text(r.surface)},
            {"switched", r.switched ? Value(*r.switched) : Value(nullptr)}};
  if (r.section) out["section"] = *r.section;
  if (!r.siblings.empty()) {
    Value siblings = Value::array();
    for (const auto& s : r.siblings) siblings.push_back(s);
    out["siblings"] = std::move(siblings);
  }
  if (r.near) out["near"] = *r.near;
  return out;
}

namespace {

Value box_or_null(const std::optional<PercentBox>& b) {
  if (!b || !finite_box(b->x, b->y, b->width, b->height)) return Value(nullptr);
  return value_of(*b);
}

}  // namespace

Value value_of(const Step& r) {
  Value out{{"index", r.index},
            {"seq", r.seq},
            {"capturedAt", r.capturedAt},
            {"action", code(r.action)},
            {"kind", value_of(r.kind)},
            {"title", r.title},
            {"detail", text(r.detail)},
            {"description", text(r.description)},
            {"rename", text(r.rename)},
            {"bubble", text(r.bubble)},
            {"element", r.element ? value_of(*r.element) : Value(nullptr)},
            {"click", value_of(r.click)},
            {"marker", value_of(r.marker)},
            {"clickX", number(r.clickX)},
            {"clickY", number(r.clickY)},
            {"targetRect", box_or_null(r.targetRect)},
            {"zoomRegion", box_or_null(r.zoomRegion)},
            {"zoom", r.zoom ? Value(*r.zoom) : Value(nullptr)},
            {"frame", value_of(r.frame)},
            {"display", r.display},
            {"accessibilityGranted", r.accessibilityGranted},
            {"redacted", r.redacted},
            {"redactions", capture::redact::write_marks(r.redactions)},
            {"app", r.app ? value_of(*r.app) : Value(nullptr)},
            {"outcome", r.outcome ? Value(outcome_name(*r.outcome)) : Value(nullptr)}};
  if (!r.notes.empty()) out["notes"] = extras::value_of(r.notes);
  if (!r.after.empty()) out["after"] = extras::value_of(r.after);
  if (!r.annotations.empty()) out["annotations"] = extras::value_of(r.annotations);
  return out;
}

// ---- Readers -------------------------------------------------------------------------------

namespace {

const RecordShape kHeld{"Held", {"control", "option", "shift", "command"}};
const RecordShape kKind{"Kind", {"button", "count", "modifiers"}};
const RecordShape kApp{"StepApp", {"name", "key", "version"}, base::json::Unknown::skip, true, 2};
const RecordShape kBox{"Bounds", {"x", "y", "width", "height"}};
const RecordShape kPoint{"Point", {"x", "y"}};
const RecordShape kPixel{"Pixel", {"pixelX", "pixelY"}};
const RecordShape kOffset{"Offset", {"x", "y"}};
const RecordShape kFrame{
    "FrameFile", {"file", "pixelWidth", "pixelHeight", "scale", "inset"}, base::json::Unknown::skip, true, 4};
const RecordShape kElement{
    "Element",
    {"role", "name", "bounds", "secure", "identifier", "surface", "switched", "section", "siblings", "near"},
    base::json::Unknown::skip,
    true,
    3};
const RecordShape kStep{
    "Step",
    {"index",       "seq",        "capturedAt", "action",  "kind",  "title",   "detail",
     "description", "rename",     "bubble",     "element", "click", "marker",  "clickX",
     "clickY",      "targetRect", "zoomRegion", "zoom",    "frame", "display", "accessibilityGranted",
     "redacted",    "redactions", "app",        "outcome", "notes", "after",   "annotations"},
    base::json::Unknown::skip,
    true,
    21};

template <class Box>
Read<Box> read_box(const Value& v) {
  BASE_TAKE(r, Record::open(v, kBox));
  BASE_TAKE(x, r.required("x", F64));
  BASE_TAKE(y, r.required("y", F64));
  BASE_TAKE(width, r.required("width", F64));
  BASE_TAKE(height, r.required("height", F64));
  return Box{x, y, width, height};
}

}  // namespace

Read<Verb> read_verb(const Value& v) {
  static const auto kRead =
      base::json::enum_of<Verb>({{"click", Verb::click}, {"type", Verb::type}, {"key", Verb::key}});
  return kRead(v);
}

Read<Side> read_side(const Value& v) {
  static const auto kRead = base::json::enum_of<Side>({{"left", Side::left}, {"right", Side::right}});
  return kRead(v);
}

Read<Held> read_held(const Value& v) {
  BASE_TAKE(r, Record::open(v, kHeld));
  BASE_TAKE(control, r.required("control", Bool));
  BASE_TAKE(option, r.required("option", Bool));
  BASE_TAKE(shift, r.required("shift", Bool));
  BASE_TAKE(command, r.required("command", Bool));
  return Held{control, option, shift, command};
}

Read<Kind> read_kind(const Value& v) {
  BASE_TAKE(r, Record::open(v, kKind));
  BASE_TAKE(button, r.required<Side>("button", read_side));
  BASE_TAKE(count, r.required("count", U32));
  BASE_TAKE(modifiers, r.required<Held>("modifiers", read_held));
  return Kind{button, count, modifiers};
}

Read<StepApp> read_step_app(const Value& v) {
  BASE_TAKE(r, Record::open(v, kApp));
  BASE_TAKE(name, r.required("name", String));
  BASE_TAKE(key, r.optional("key", String));
  BASE_TAKE(version, r.optional("version", String));
  return StepApp{name, key, version};
}

Read<Bounds> read_bounds(const Value& v) { return read_box<Bounds>(v); }
Read<PercentBox> read_percent_box(const Value& v) { return read_box<PercentBox>(v); }

Read<Point> read_point(const Value& v) {
  BASE_TAKE(r, Record::open(v, kPoint));
  BASE_TAKE(x, r.required("x", F64));
  BASE_TAKE(y, r.required("y", F64));
  return Point{x, y};
}

Read<Pixel> read_pixel(const Value& v) {
  BASE_TAKE(r, Record::open(v, kPixel));
  BASE_TAKE(x, r.required("pixelX", F64));
  BASE_TAKE(y, r.required("pixelY", F64));
  return Pixel{x, y};
}

Read<Offset> read_offset(const Value& v) {
  BASE_TAKE(r, Record::open(v, kOffset));
  BASE_TAKE(x, r.required("x", U32));
  BASE_TAKE(y, r.required("y", U32));
  return Offset{x, y};
}

Read<FrameFile> read_frame_file(const Value& v) {
  BASE_TAKE(r, Record::open(v, kFrame));
  BASE_TAKE(file, r.required("file", String));
  BASE_TAKE(width, r.required("pixelWidth", U32));
  BASE_TAKE(height, r.required("pixelHeight", U32));
  BASE_TAKE(scale, r.required("scale", F64));
  BASE_TAKE(inset, r.defaulted<Offset>("inset", read_offset, {}));
  return FrameFile{file, width, height, scale, inset};
}

Read<Element> read_element(const Value& v) {
  BASE_TAKE(r, Record::open(v, kElement));
  Element e;
  BASE_TAKE(role, r.required("role", String));
  BASE_TAKE(name, r.optional("name", String));
  BASE_TAKE(bounds, r.optional<Bounds>("bounds", read_bounds));
  BASE_TAKE(secure, r.defaulted("secure", Bool, false));
  BASE_TAKE(identifier, r.optional("identifier", String));
  BASE_TAKE(surface, r.optional("surface", String));
  BASE_TAKE(switched, r.optional("switched", Bool));
  BASE_TAKE(section, r.optional("section", String));
  BASE_TAKE(siblings,
            r.defaulted<std::vector<std::string>>("siblings", base::json::list_of<std::string>(String), {}));
  BASE_TAKE(near, r.optional("near", String));
  e.role = std::move(role);
  e.name = std::move(name);
  e.bounds = bounds;
  e.secure = secure;
  e.identifier = std::move(identifier);
  e.surface = std::move(surface);
  e.switched = switched;
  e.section = std::move(section);
  e.siblings = std::move(siblings);
  e.near = std::move(near);
  return e;
}

Read<Step> read_step(const Value& v) {
  BASE_TAKE(r, Record::open(v, kStep));
  Step s;
  BASE_TAKE(index, r.required("index", U64));
  BASE_TAKE(seq, r.required("seq", U64));
  BASE_TAKE(at, r.required("capturedAt", U64));
  BASE_TAKE(action, r.required<Verb>("action", read_verb));
  BASE_TAKE(kind, r.required<Kind>("kind", read_kind));
  BASE_TAKE(title, r.required("title", String));
  BASE_TAKE(detail, r.optional("detail", String));
  BASE_TAKE(description, r.optional("description", String));
  BASE_TAKE(rename, r.optional("rename", String));
  BASE_TAKE(bubble, r.optional("bubble", String));
  BASE_TAKE(element, r.optional<Element>("element", read_element));
  BASE_TAKE(click, r.required<Point>("click", read_point));
  BASE_TAKE(marker, r.required<Pixel>("marker", read_pixel));
  BASE_TAKE(click_x, r.optional("clickX", F64));
  BASE_TAKE(click_y, r.optional("clickY", F64));
  BASE_TAKE(target, r.optional<PercentBox>("targetRect", read_percent_box));
  BASE_TAKE(zoom_region, r.optional<PercentBox>("zoomRegion", read_percent_box));
  BASE_TAKE(zoom, r.optional("zoom", Bool));
  BASE_TAKE(frame, r.required<FrameFile>("frame", read_frame_file));
  BASE_TAKE(display, r.required("display", U64));
  BASE_TAKE(granted, r.required("accessibilityGranted", Bool));
  BASE_TAKE(redacted, r.defaulted("redacted", Bool, false));
  BASE_TAKE(redactions,
            r.defaulted<std::vector<capture::redact::Mark>>("redactions", capture::redact::read_marks, {}));
  BASE_TAKE(app, r.optional<StepApp>("app", read_step_app));
  static const auto kOutcome =
      base::json::enum_of<capture::outcome::Outcome>({{"dialog", capture::outcome::Outcome::dialog},
                                                      {"window", capture::outcome::Outcome::window},
                                                      {"menu", capture::outcome::Outcome::menu}});
  BASE_TAKE(outcome, r.optional<capture::outcome::Outcome>("outcome", kOutcome));
  BASE_TAKE(notes, r.defaulted<std::vector<extras::Note>>("notes", extras::read_notes, {}));
  BASE_TAKE(after, r.defaulted<std::vector<extras::TextStep>>("after", extras::read_text_steps, {}));
  BASE_TAKE(annotations,
            r.defaulted<std::vector<extras::Annotation>>("annotations", extras::read_annotations, {}));
  s.index = index;
  s.seq = seq;
  s.capturedAt = at;
  s.action = action;
  s.kind = kind;
  s.title = std::move(title);
  s.detail = std::move(detail);
  s.description = std::move(description);
  s.rename = std::move(rename);
  s.bubble = std::move(bubble);
  s.element = std::move(element);
  s.click = click;
  s.marker = marker;
  s.clickX = click_x;
  s.clickY = click_y;
  s.targetRect = target;
  s.zoomRegion = zoom_region;
  s.zoom = zoom;
  s.frame = std::move(frame);
  s.display = display;
  s.accessibilityGranted = granted;
  s.redacted = redacted;
  s.redactions = std::move(redactions);
  s.app = std::move(app);
  s.outcome = outcome;
  s.notes = std::move(notes);
  s.after = std::move(after);
  s.annotations = std::move(annotations);
  return s;
}

Read<std::vector<Step>> read_steps(const Value& v) {
  static const auto kRead = base::json::list_of<Step>(read_step);
  return kRead(v);
}

}  // namespace recorder_core::session::manifest
