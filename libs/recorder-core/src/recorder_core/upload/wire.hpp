#pragma once
// The metadata a step and a guide carry when they leave the recorder, in the shape the web
// workspace's step schema takes, and the small texts that go with them. Objects are JSON
// values, so their keys are written sorted.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/json_fields.hpp"
#include "base/log.hpp"
#include "recorder_core/capture/element.hpp"
#include "recorder_core/capture/geometry.hpp"
#include "recorder_core/capture/title.hpp"
#include "recorder_core/session/draft.hpp"
#include "recorder_core/upload/environment.hpp"
#include "recorder_core/version.hpp"

namespace recorder_core::upload::wire {

// The version this release reports in its capture agent.
using recorder_core::APP_VERSION;

// The app a step happened in.
struct App {
  std::string kind = "app";
  std::string key;
  std::string name;
  std::optional<std::string> version;
  bool operator==(const App&) const = default;
};
// "version" left out when absent.
const base::json::Fields<App>& json_fields(std::type_identity<App>);

// The facts of a step that its metadata is made of.
struct Read {
  capture::title::Action action = capture::title::Action::click;
  std::optional<capture::geometry::PctPoint> click;  // none for a key step
  std::optional<capture::geometry::PctRect> target_rect;
  std::optional<std::string> typed_text;
  std::optional<std::string> field_kind;
  std::optional<std::string> target_label;
  std::optional<std::string> target_role;
  std::optional<std::string> target_identifier;
  std::optional<capture::element::ControlContext> context;  // none for a withheld step
  capture::element::Surface surface = capture::element::Surface::neither;
  std::optional<std::string> target_state;

  static Read of(const session::draft::DraftStep& step);
};

// The step's metadata object; null when it cannot be made. Never a null member.
base::json::Value metadata_of(const session::draft::DraftStep& step,
                              const std::optional<environment::System>& system);

// The guide's metadata object; "zoomEnabled" (false) only when zoom is off.
base::json::Value guide_metadata(std::string_view version, bool light, bool zoom_enabled);

// The title the step shows: its own when the user gave one (even empty), else the generated.
std::string title_of(const session::draft::DraftStep& step);

// The step's rich-text body (description paragraph, then its notes), or null without one.
base::json::Value body_of(const session::draft::DraftStep& step);

// "Recording, 3 Mar 2026, 09:05" in local time, English in every language; "Recording" when
// the time cannot be read.
std::string default_title(std::uint64_t started_at_ms);

std::string capture_agent(std::string_view version);

// The longest start of the text within `max` UTF-16 units, never splitting a character.
std::string capped(std::string_view text, std::uint64_t max);

std::optional<App> app_of(const session::draft::DraftStep& step);

}  // namespace recorder_core::upload::wire

// What was typed and where.
template <>
inline constexpr bool base::log::sensitive<recorder_core::upload::wire::Read> = true;
