#pragma once
// What the run card is shown and what it sends back: the view a run composes for the card,
// the presses the card sends, and how a turn composes the view from where the run stands.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/json.hpp"
#include "base/json_fields.hpp"
#include "base/names.hpp"
#include "recorder_core/capture/element.hpp"
#include "recorder_core/journey/payload.hpp"
#include "recorder_core/journey/state.hpp"
#include "recorder_core/spotlight.hpp"

namespace recorder_core::journey {

// Points. In the view, in card coordinates: from the top-left corner of the display the card
// covers; elsewhere in the run, global.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect&) const = default;
};
// The page's rectangle: an object, or [x, y, width, height].
const base::json::Fields<Rect>& json_fields(std::type_identity<Rect>);

// The card's display: its size and how far its visible part is inset from each edge.
struct Area {
  double width = 0;
  double height = 0;
  double top = 0;
  double bottom = 0;
  double left = 0;
  double right = 0;
  bool operator==(const Area&) const = default;
};
using Display = spotlight::geometry::Display;
Area area_of(const Display& display);

enum class Phase { loading, looking, showing, notFound, closed, away, absent, told, waiting, done, problem };
constexpr auto names_of(Phase) {
  return base::names<Phase>({{Phase::loading, "loading"},
                             {Phase::looking, "looking"},
                             {Phase::showing, "showing"},
                             {Phase::notFound, "notFound"},
                             {Phase::closed, "closed"},
                             {Phase::away, "away"},
                             {Phase::absent, "absent"},
                             {Phase::told, "told"},
                             {Phase::waiting, "waiting"},
                             {Phase::done, "done"},
                             {Phase::problem, "problem"}});
}
inline std::string_view code(Phase p) { return base::code_of(p); }
// The phase of a stage a turn shows; none for Done and Stopped, which no turn composes.
std::optional<Phase> phase_of(const state::Stage& stage);

struct RunCardView {
  Phase phase = Phase::loading;
  std::string guide;
  std::optional<std::uint64_t> step;  // from 1
  std::uint64_t steps = 0;
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> app;
  bool typing = false;
  bool back = false;
  bool paused = false;
  std::optional<std::string> shot;
  std::optional<payload::Problem> problem;
  std::optional<Rect> target;
  std::optional<Rect> menu;
  std::optional<Area> area;
  bool already = false;
  std::optional<std::string> app_icon;
  std::vector<Rect> look_alikes;
  bool picking = false;
  std::optional<capture::element::Rect> shot_rect;  // in the payload's units
  std::optional<payload::Point> shot_click;
  std::optional<std::string> reveal;
  std::vector<std::string> keys;
  std::vector<std::string> keys_held;
  bool keys_done = false;
  // Field by field, floats exactly: a view equal to the one sent is not sent again.
  bool operator==(const RunCardView&) const = default;
};
// Every key, in order, an absent value as null.
base::json::Ordered json_of(const RunCardView& view);

enum class CardPress { back, next, pause, resume, stop, open, pick, close, escape };
constexpr auto names_of(CardPress) {
  return base::names<CardPress>({{CardPress::back, "back"},
                                 {CardPress::next, "next"},
                                 {CardPress::pause, "pause"},
                                 {CardPress::resume, "resume"},
                                 {CardPress::stop, "stop"},
                                 {CardPress::open, "open"},
                                 {CardPress::pick, "pick"},
                                 {CardPress::close, "close"},
                                 {CardPress::escape, "escape"}});
}
inline std::string_view code(CardPress p) { return base::code_of(p); }
std::optional<CardPress> press_of(std::string_view text);

// What a turn knows when it composes the view; rectangles global.
struct Composing {
  const payload::Guide* guide = nullptr;
  const state::Run* run = nullptr;
  std::optional<Rect> found_last;  // the control found last in this run
  std::optional<Rect> look_area;   // the area the last look searched, when it reported one
  std::vector<Rect> look_alikes;   // the last look's
  std::optional<std::string> shot;  // the loaded screenshot's URL, for this run and step
  std::optional<std::string> app_icon;
  std::optional<std::string> reveal;  // the found control's reveal click's name
  bool already = false;
  bool picking = false;
  std::vector<std::string> keys;
  std::vector<std::string> keys_held;
};
struct Composed {
  RunCardView view;
  std::optional<Display> display;  // the card's display
};
// `before`: the display chosen before in this run, if any.
Composed compose(const Composing& c, const std::vector<Display>& displays, const std::optional<Display>& before);

// The card's display for a run's start: the first holding the pointer, else the first.
std::optional<Display> display_at(const std::vector<Display>& displays, const std::optional<payload::Point>& pointer);

}  // namespace recorder_core::journey
