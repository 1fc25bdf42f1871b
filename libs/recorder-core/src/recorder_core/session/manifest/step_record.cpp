// The step record and the records that hang from it.
#include "recorder_core/session/manifest/step_record.hpp"

namespace recorder_core::session::manifest {

namespace json = base::json;
using json::field;
using json::Presence;
using json::Written;

namespace {

constexpr json::Form kZeroed{.unknown = json::Unknown::skip,
                             .array_form = true,
                             .repeats = json::Repeats::refused,
                             .non_finite = json::NonFinite::zeroed};

// A field whose numbers that are not finite make only it null, not the record that holds it.
template <class R>
json::Field<R> null_in_place(json::Field<R> f) {
  f.non_finite = nullptr;
  return f;
}

// Both rectangles have the one form.
template <class Box>
json::Fields<Box> box_fields(std::string_view name) {
  return {name,
          {field("x", &Box::x), field("y", &Box::y), field("width", &Box::width), field("height", &Box::height)},
          kZeroed};
}

}  // namespace

const json::Fields<Held>& json_fields(std::type_identity<Held>) {
  static const json::Fields<Held> kFields{"Held",
                                         {
                                             field("control", &Held::control),
                                             field("option", &Held::option),
                                             field("shift", &Held::shift),
                                             field("command", &Held::command),
                                         }};
  return kFields;
}

const json::Fields<Kind>& json_fields(std::type_identity<Kind>) {
  static const json::Fields<Kind> kFields{"Kind",
                                         {
                                             field("button", &Kind::button),
                                             field("count", &Kind::count),
                                             field("modifiers", &Kind::modifiers),
                                         }};
  return kFields;
}

const json::Fields<StepApp>& json_fields(std::type_identity<StepApp>) {
  static const json::Fields<StepApp> kFields{"StepApp",
                                            {
                                                field("name", &StepApp::name),
                                                field("key", &StepApp::key),
                                                field("version", &StepApp::version, {.presence = Presence::omissible}),
                                            }};
  return kFields;
}

const json::Fields<Bounds>& json_fields(std::type_identity<Bounds>) {
  static const json::Fields<Bounds> kFields = box_fields<Bounds>("Bounds");
  return kFields;
}

const json::Fields<PercentBox>& json_fields(std::type_identity<PercentBox>) {
  static const json::Fields<PercentBox> kFields = box_fields<PercentBox>("PercentBox");
  return kFields;
}

const json::Fields<Point>& json_fields(std::type_identity<Point>) {
  static const json::Fields<Point> kFields{"Point", {field("x", &Point::x), field("y", &Point::y)}, kZeroed};
  return kFields;
}

const json::Fields<Pixel>& json_fields(std::type_identity<Pixel>) {
  static const json::Fields<Pixel> kFields{
      "Pixel", {field("pixelX", &Pixel::pixelX), field("pixelY", &Pixel::pixelY)}, kZeroed};
  return kFields;
}

const json::Fields<Offset>& json_fields(std::type_identity<Offset>) {
  static const json::Fields<Offset> kFields{"Offset", {field("x", &Offset::x), field("y", &Offset::y)}};
  return kFields;
}

const json::Fields<FrameFile>& json_fields(std::type_identity<FrameFile>) {
  static const json::Fields<FrameFile> kFields{"FrameFile",
                                              {
                                                  field("file", &FrameFile::file),
                                                  field("pixelWidth", &FrameFile::pixelWidth),
                                                  field("pixelHeight", &FrameFile::pixelHeight),
                                                  field("scale", &FrameFile::scale),
                                                  field("inset", &FrameFile::inset, {.presence = Presence::defaulted}),
                                              },
                                              kZeroed};
  return kFields;
}

const json::Fields<Element>& json_fields(std::type_identity<Element>) {
  constexpr json::FieldOptions<std::optional<std::string>> kWhenSet{.presence = Presence::omissible,
                                                                     .written = Written::unless_default};
  static const json::Fields<Element> kFields{
      "Element",
      {
          field("role", &Element::role),
          field("name", &Element::name),
          null_in_place(field("bounds", &Element::bounds)),
          field("secure", &Element::secure, {.presence = Presence::defaulted}),
          field("identifier", &Element::identifier, {.presence = Presence::omissible}),
          field("surface", &Element::surface, {.presence = Presence::omissible}),
          field("switched", &Element::switched, {.presence = Presence::omissible}),
          field("section", &Element::section, kWhenSet),
          field("siblings", &Element::siblings, {.presence = Presence::defaulted, .written = Written::unless_default}),
          field("near", &Element::near, kWhenSet),
      },
      kZeroed};
  return kFields;
}

const json::Fields<Step>& json_fields(std::type_identity<Step>) {
  static const json::Fields<Step> kFields{
      "Step",
      {
          field("index", &Step::index),
          field("seq", &Step::seq),
          field("capturedAt", &Step::capturedAt),
          field("action", &Step::action),
          field("kind", &Step::kind),
          field("title", &Step::title),
          field("detail", &Step::detail),
          field("description", &Step::description),
          field("rename", &Step::rename),
          field("bubble", &Step::bubble),
          field("element", &Step::element),
          field("click", &Step::click),
          field("marker", &Step::marker),
          field("clickX", &Step::clickX),
          field("clickY", &Step::clickY),
          field("targetRect", &Step::targetRect),
          field("zoomRegion", &Step::zoomRegion),
          field("zoom", &Step::zoom),
          field("frame", &Step::frame),
          field("display", &Step::display),
          field("accessibilityGranted", &Step::accessibilityGranted),
          field("redacted", &Step::redacted, {.presence = Presence::defaulted}),
          field("redactions", &Step::redactions, {.presence = Presence::defaulted}),
          field("app", &Step::app, {.presence = Presence::omissible}),
          field("outcome", &Step::outcome, {.presence = Presence::omissible}),
          field("notes", &Step::notes, {.presence = Presence::defaulted, .written = Written::unless_default}),
          field("after", &Step::after, {.presence = Presence::defaulted, .written = Written::unless_default}),
          field("annotations", &Step::annotations, {.presence = Presence::defaulted, .written = Written::unless_default}),
      },
      kZeroed};
  return kFields;
}

}  // namespace recorder_core::session::manifest
