#pragma once
// The control a step acted on: its rectangle on screen, and the one text-cutting helper.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/ascii.hpp"
#include "base/json_fields.hpp"
#include "base/log.hpp"
#include "base/names.hpp"
#include "base/unicode.hpp"

namespace recorder_core::capture::element {

// Global screen points, origin at the main display's top-left corner, y downward; taken as
// the application reports it, never clamped or rounded.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect&) const = default;
};

// Where a control sits: its section's heading, the labels of its neighbours, text near it.
struct ControlContext {
  std::optional<std::string> section;
  std::vector<std::string> siblings;
  std::optional<std::string> near;
  bool operator==(const ControlContext&) const = default;
};

// The surface a control sits in.
enum class Surface { neither, dialog, menu };
constexpr auto names_of(Surface) {
  return base::names<Surface>(
      {{Surface::neither, "neither"}, {Surface::dialog, "dialog"}, {Surface::menu, "menu"}});
}
inline std::string_view code(Surface surface) { return base::code_of(surface); }

// The state a click left a switch in; unknown until the session notes one.
enum class SwitchState { unknown, on, off };
constexpr auto names_of(SwitchState) {
  return base::names<SwitchState>(
      {{SwitchState::unknown, "unknown"}, {SwitchState::on, "on"}, {SwitchState::off, "off"}});
}
inline std::string_view code(SwitchState state) { return base::code_of(state); }

// The control a step acted on.
struct ElementInfo {
  std::optional<std::string> name;
  std::string role;
  std::optional<Rect> bounds;
  std::optional<std::string> identifier;  // the accessibility identifier
  bool secure = false;                    // a secure text field
  Surface surface = Surface::neither;
  SwitchState switched = SwitchState::unknown;
  ControlContext context;
  std::optional<bool> switch_on;  // a switch's state when it was described; none when unreadable
  bool operator==(const ElementInfo&) const = default;
};

// A number as the pages' JSON has it: null when it is not finite.
base::json::Value json_number(const double& x);

// "x", "y", "width", "height", each null when not finite.
const base::json::Fields<Rect>& json_fields(std::type_identity<Rect>);
// "role", "name", "bounds"; the other fields stay out.
const base::json::Fields<ElementInfo>& json_fields(std::type_identity<ElementInfo>);

// White space (Unicode White_Space) collapsed to single spaces and trimmed; none when nothing
// is left; longer than `width` characters: its first `width` - 1 characters and "…" ("…"
// alone for a width of 1, none for 0: the result never exceeds the width).
std::optional<std::string> clean_to(std::string_view text, std::size_t width);

// The system process that draws the menu bar's menus goes by this name.
inline bool is_menu_bar_name(std::string_view name) {
  return base::ascii::equals_ignoring_case(base::unicode::trim(name), "menubaragent");
}

}  // namespace recorder_core::capture::element

// A control's labels and neighbours come from the recorded screen.
template <>
inline constexpr bool base::log::sensitive<recorder_core::capture::element::ControlContext> = true;
template <>
inline constexpr bool base::log::sensitive<recorder_core::capture::element::ElementInfo> = true;
