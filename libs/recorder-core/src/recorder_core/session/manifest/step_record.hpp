#pragma once
// The step record of the manifest and the records that hang from it, each with its field
// table: writers give sorted values, readers take objects or arrays.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/json_fields.hpp"
#include "base/names.hpp"
#include "recorder_core/capture/outcome.hpp"
#include "recorder_core/capture/redact.hpp"
#include "recorder_core/session/extras.hpp"
#include "recorder_core/session/extras_json.hpp"

namespace recorder_core::session::manifest {

enum class Verb { click, type, key };
constexpr auto names_of(Verb) {
  return base::names<Verb>({{Verb::click, "click"}, {Verb::type, "type"}, {Verb::key, "key"}});
}
inline std::string_view code(Verb verb) { return base::code_of(verb); }

enum class Side { left, right };
constexpr auto names_of(Side) { return base::names<Side>({{Side::left, "left"}, {Side::right, "right"}}); }
inline std::string_view code(Side side) { return base::code_of(side); }

struct Held {
  bool control = false;
  bool option = false;
  bool shift = false;
  bool command = false;
  bool operator==(const Held&) const = default;
};

struct Kind {
  Side button = Side::left;
  std::uint32_t count = 1;
  Held modifiers;
  bool operator==(const Kind&) const = default;
};

struct StepApp {
  std::string name;
  std::optional<std::string> key;
  std::optional<std::string> version;
  bool operator==(const StepApp&) const = default;
};

// Global screen points, top-left origin.
struct Bounds {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Bounds&) const = default;
};

// Percent of the frame.
struct PercentBox {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const PercentBox&) const = default;
};

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Pixel {
  double pixelX = 0;
  double pixelY = 0;
  bool operator==(const Pixel&) const = default;
};

struct Offset {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  bool operator==(const Offset&) const = default;
};

struct FrameFile {
  std::string file;
  std::uint32_t pixelWidth = 0;
  std::uint32_t pixelHeight = 0;
  double scale = 0;
  Offset inset;
  bool operator==(const FrameFile&) const = default;
};

struct Element {
  std::string role;
  std::optional<std::string> name;
  std::optional<Bounds> bounds;
  bool secure = false;
  std::optional<std::string> identifier;
  std::optional<std::string> surface;  // "menu" or "dialog" when written by this program
  std::optional<bool> switched;
  std::optional<std::string> section;
  std::vector<std::string> siblings;
  std::optional<std::string> near;
  bool operator==(const Element&) const = default;
};

struct Step {
  std::uint64_t index = 0;
  std::uint64_t seq = 0;
  std::uint64_t capturedAt = 0;
  Verb action = Verb::click;
  Kind kind;
  std::string title;
  std::optional<std::string> detail;
  std::optional<std::string> description;
  std::optional<std::string> rename;
  std::optional<std::string> bubble;
  std::optional<Element> element;
  Point click;
  Pixel marker;
  std::optional<double> clickX;
  std::optional<double> clickY;
  std::optional<PercentBox> targetRect;
  std::optional<PercentBox> zoomRegion;
  std::optional<bool> zoom;
  FrameFile frame;
  std::uint64_t display = 0;
  bool accessibilityGranted = false;
  bool redacted = false;
  std::vector<capture::redact::Mark> redactions;
  std::optional<StepApp> app;
  std::optional<capture::outcome::Outcome> outcome;
  std::vector<extras::Note> notes;
  std::vector<extras::TextStep> after;
  std::vector<extras::Annotation> annotations;
  bool operator==(const Step&) const = default;
};

// A number that is not finite is written 0 where required and makes an optional record null,
// so a written step always reads back.
const base::json::Fields<Held>& json_fields(std::type_identity<Held>);
const base::json::Fields<Kind>& json_fields(std::type_identity<Kind>);
const base::json::Fields<StepApp>& json_fields(std::type_identity<StepApp>);
const base::json::Fields<Bounds>& json_fields(std::type_identity<Bounds>);
const base::json::Fields<PercentBox>& json_fields(std::type_identity<PercentBox>);
const base::json::Fields<Point>& json_fields(std::type_identity<Point>);
const base::json::Fields<Pixel>& json_fields(std::type_identity<Pixel>);
const base::json::Fields<Offset>& json_fields(std::type_identity<Offset>);
const base::json::Fields<FrameFile>& json_fields(std::type_identity<FrameFile>);
// Bounds that are not finite are written null and the element stays; "section", "siblings" and
// "near" are written only when set.
const base::json::Fields<Element>& json_fields(std::type_identity<Element>);
// "notes", "after" and "annotations" are written only when not empty.
const base::json::Fields<Step>& json_fields(std::type_identity<Step>);

}  // namespace recorder_core::session::manifest
