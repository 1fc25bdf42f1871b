#pragma once
// The run payload: one JSON document in which every step carries what a run needs to find its
// control again, to word the run card and to watch the user do the step; its reader, the guide
// it reads into, why a guide cannot run, and the fix a run makes when the user points out a
// control it could not find. Pure data handling.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/names.hpp"
#include "recorder_core/capture/element.hpp"
#include "recorder_core/capture/outcome.hpp"
#include "recorder_core/capture/step_check.hpp"
#include "recorder_core/journey/keys.hpp"

namespace recorder_core::journey::payload {

using capture::element::ControlContext;
using capture::element::ElementInfo;
using capture::step_check::By;

enum class StepKind : std::uint8_t { click = 0, typing = 1, told = 2 };
enum class Surface : std::uint8_t { dialog = 0, menu = 1 };
enum class TargetState : std::uint8_t { off = 0, on = 1 };

// A picture and its media type ("image/png", "image/jpeg", "image/webp" or "image/gif").
struct Shot {
  std::string bytes;
  std::string_view media_type;
  bool operator==(const Shot&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};
struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

// One click that opened the way to the control, outermost first.
struct Reveal {
  By by;
  std::optional<By> by_label;
  ControlContext context;
  std::optional<std::string> name;
  bool operator==(const Reveal&) const = default;
};

// A fix stored on the step, read back for the next run.
struct Repair {
  By by;
  std::optional<By> by_label;
  ControlContext context;
  std::optional<Size> size;
  std::vector<Reveal> reveal;
  bool operator==(const Repair&) const = default;
};

struct Step {
  StepKind kind = StepKind::click;
  std::string app_key;
  std::string app_name;
  std::shared_ptr<const Shot> icon;  // null: none
  std::string title;
  std::optional<keys::Wanted> wanted;
  std::string id;
  std::string description;
  std::optional<By> by;
  std::optional<By> by_label;
  std::optional<std::string> typing_role;
  std::optional<Surface> surface;
  std::optional<capture::outcome::Outcome> outcome;
  std::optional<TargetState> target_state;
  std::optional<std::string> screenshot;
  ControlContext context;
  std::optional<Size> target_size;  // points
  std::optional<capture::element::Rect> target_rect;  // in the payload's units
  std::optional<Point> click;
  std::optional<Repair> repair;
};

// Immutable once read; a run shares it between its threads.
struct Guide {
  std::string id;
  std::string title;
  std::vector<Step> steps;  // never empty
};

// Why a guide cannot run.
enum class Problem { notConnected, keyRefused, notFound, notRunnable, recordedElsewhere, unreachable, unreadable };
constexpr auto names_of(Problem) {
  return base::names<Problem>({{Problem::notConnected, "notConnected"},
                               {Problem::keyRefused, "keyRefused"},
                               {Problem::notFound, "notFound"},
                               {Problem::notRunnable, "notRunnable"},
                               {Problem::recordedElsewhere, "recordedElsewhere"},
                               {Problem::unreachable, "unreachable"},
                               {Problem::unreadable, "unreadable"}});
}
inline std::string_view code(Problem p) { return base::code_of(p); }

// How many clicks on the way a fix keeps, and the words for what a kept click opened.
struct RevealContract {
  std::uint64_t max_steps = 0;
  std::vector<std::string> opens;
};
// Read once from contracts/fix-reveal.json; a text that does not read stops the program.
const RevealContract& reveal_contract();
struct RevealContractRef {
  const RevealContract& operator*() const { return reveal_contract(); }
  const RevealContract* operator->() const { return &reveal_contract(); }
};
inline constexpr RevealContractRef REVEAL_CONTRACT{};
// The checks of the contract's text; none when it reads, else the stop's words.
std::optional<std::string_view> contract_fault(std::string_view text, RevealContract* into = nullptr);

// The media type of picture bytes by their leading bytes; none when they are no picture.
std::optional<std::string_view> picture_type(std::string_view bytes);

// The guide a payload holds, expecting its id: "unreadable" for anything that does not read
// as one, "notRunnable" for a guide with no steps.
std::expected<std::shared_ptr<const Guide>, Problem> read_body(std::string_view body, std::string_view expected_id);

// The control as a fix names it; none for a secure field or a control with nothing to find it by.
std::optional<base::json::Value> control_of(const ElementInfo& element);
// The fix for a pointed-out control and the clicks that led to it, outermost first, each with
// the word for what it opened; none when the control cannot be named.
std::optional<base::json::Value> fix_of(const ElementInfo& control,
                                        const std::vector<std::pair<ElementInfo, std::string>>& path);

}  // namespace recorder_core::journey::payload
