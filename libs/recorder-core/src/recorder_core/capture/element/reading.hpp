#pragma once
// The control under a point: hit-test it, refuse this program's own windows and other apps,
// climb out of text inside items, walk down into containers to the small named control.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.hpp"
#include "recorder_core/capture/element/describe.hpp"

namespace recorder_core::capture::element {

struct Read {
  std::optional<Found> found;
  std::optional<std::string> app;  // none for no app or a menu-bar host
  std::optional<std::int32_t> pid;
  bool timed_out = false;  // the overall deadline passed before a control was found
};

struct Walked {
  std::optional<unsigned> depth;
  unsigned examined = 0;
  bool descended = false;
  bool cut_short = false;
  bool saw_editable = false;
};

struct Under {
  std::optional<unsigned> parent;
  std::string role;
  Ax element;
  unsigned depth = 0;
  double area = 0;
  bool named = false;
  bool editable = false;
};

bool descends_from(std::string_view role);

// The candidates worth trying, deepest first, then smallest.
std::vector<std::size_t> rank(const std::vector<Under>& candidates);
std::pair<std::optional<Found>, Walked> descend(const Ax& start, base::clock::Deadline walk, const GiveUp& give_up,
                                                double x, double y);
std::pair<std::optional<Found>, Walked> row_at(const Ax& table, base::clock::Deadline walk, const GiveUp& give_up,
                                               double x, double y);
std::vector<Ax> covered_siblings(const Ax& element, const Found& hit, const GiveUp& give_up, unsigned& reads);
std::pair<std::optional<Found>, Walked> read_under(const Ax& element, base::clock::Deadline walk,
                                                   const GiveUp& give_up, bool nested, double x, double y);
void with_context(const Ax& hit, std::optional<Found>& found, const Walked& walked, const GiveUp& give_up);
Read read_settled(const Ax& hit, std::optional<std::int32_t> pid, double x, double y, const GiveUp& give_up,
                  base::clock::Deadline overall);
std::optional<bool> switch_state_at(std::int32_t pid, double x, double y);

}  // namespace recorder_core::capture::element

namespace recorder_core::capture::element::platform {

Read element_at(std::optional<std::int32_t> recorded, double x, double y);
Read read_field(const Ax& focused);
Read read_of(const Ax& hit, std::optional<std::int32_t> pid, double x, double y, const GiveUp& give_up);
// The name a step shows for the app: the front app's for a process drawing for another.
std::optional<std::string> app_named(std::int32_t pid);

}  // namespace recorder_core::capture::element::platform
