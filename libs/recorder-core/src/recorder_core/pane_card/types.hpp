#pragma once
// The pane card's values: the grants it watches, the window that sent the user, the moments
// its line tells, the signs the setup page hears, and the steps a watch decides.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/json_fields.hpp"
#include "base/names.hpp"
#include "recorder_core/session/readiness/answer.hpp"
#include "recorder_core/spotlight.hpp"

namespace recorder_core::pane_card {

// The grant a watch follows.
enum class Watched { screenRecording, accessibility, inputMonitoring };
Watched watched_of(session::readiness::Grant grant);
// The grant the setup page knows, for the two it has.
std::optional<session::readiness::Grant> grant_of(Watched watched);

// The window that sent the user: first-run setup or Settings.
enum class Origin { setup, settings };
std::string_view label_of(Origin origin);
std::optional<Origin> origin_named(std::string_view label);

enum class Moment { switch_, asking, quitAndReopen, stuck };
constexpr auto names_of(Moment) {
  return base::names<Moment>({{Moment::switch_, "switch"},
                              {Moment::asking, "asking"},
                              {Moment::quitAndReopen, "quitAndReopen"},
                              {Moment::stuck, "stuck"}});
}
inline std::string_view code(Moment m) { return base::code_of(m); }

// Ordered: no sign (none), then returned, then refused.
enum class Sign { returned = 1, refused = 2 };
constexpr auto names_of(Sign) {
  return base::names<Sign>({{Sign::returned, "returned"}, {Sign::refused, "refused"}});
}
inline std::string_view code(Sign s) { return base::code_of(s); }

// "panel://pane-card".
struct Words {
  std::string name;
  Moment moment = Moment::switch_;
  bool operator==(const Words&) const = default;
};
const base::json::Fields<Words>& json_fields(std::type_identity<Words>);

// "pane://stuck".
struct Stuck {
  session::readiness::Grant grant = session::readiness::Grant::screenRecording;
  Sign sign = Sign::returned;
  bool operator==(const Stuck&) const = default;
};
const base::json::Fields<Stuck>& json_fields(std::type_identity<Stuck>);

// What the main thread does for a poll of the watch.
struct Step {
  enum class Kind { show, hide, stop, done };
  Kind kind = Kind::hide;
  std::optional<spotlight::geometry::Shape> spotlight;
  spotlight::geometry::Rect card;
  Moment moment = Moment::switch_;
  std::string name;
  bool operator==(const Step&) const = default;
};
// Whether a step is another than the one sent before: another kind, or a show with another
// spotlight, card, name or moment.
bool differs(const Step& a, const Step& b);

}  // namespace recorder_core::pane_card
