#pragma once
// The pane card's watch as pure decisions: what one poll of System Settings saw goes in, the
// card's step for that poll comes out, with what the watch remembers between polls kept here.
// The watcher thread (pane_card.cpp) gathers the polls and carries the steps out.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.hpp"
#include "base/seam.hpp"
#include "recorder_core/locate.hpp"
#include "recorder_core/pane_card/types.hpp"
#include "recorder_core/system_settings.hpp"

namespace recorder_core::pane_card {

// What one poll read.
struct Poll {
  base::clock::Instant now;
  system_settings::Sight sight;
  std::vector<spotlight::geometry::Display> displays;  // the primary first
  bool granted = false;  // the grant's check, at most 250 ms old
  bool trusted = false;  // the app trusted for accessibility, at most 250 ms old
  std::uint64_t returned = 0;
  std::uint64_t opened = 0;
  std::uint64_t asking = 0;
};

// The locator's last report for the window asked about, and whether the user types in System
// Settings; asked once a poll with what to look at (none: nothing).
struct Report {
  std::optional<locate::Located> located;
  bool typing = false;
};
using Locator = std::function<Report(const std::optional<locate::Wanted>& wanted)>;

// Makes each watch's locator: a `locate::Finder` over the settings app, unless a test scripts one.
class Locators {
 public:
  virtual ~Locators() = default;
  // `clock` outlives the locator.
  virtual Locator make(const std::vector<std::string>& names, std::uint64_t generation, base::clock::Clock& clock) = 0;
};
base::Seam<Locators>& locators_seam();

// What a poll decided.
struct Decided {
  bool skipped = false;  // no displays: nothing decided, the next poll comes after the pause
  Step step;
  bool send = false;                   // the step differs from the last one sent
  std::optional<Sign> sign;            // the sign moved up to this
  std::optional<bool> restart;         // the restart decision made now, to keep
  bool hold_escape = false;            // Escape held for the card after this poll
};

class Watch {
 public:
  struct Start {
    std::uint64_t generation = 0;
    Watched grant = Watched::accessibility;
    std::optional<Origin> origin;
    std::vector<std::string> names;
    std::string own_name;
    bool restart_pending = false;  // the session's fact, read at the start
    base::clock::Instant at;
  };
  explicit Watch(Start start);

  Decided poll(const Poll& poll, const Locator& locator);

  // Whether the grant landed, from what the poll saw and what the watch remembers.
  struct Seen {
    bool granted = false;
    bool own_active_seen = false;  // its own System Settings seen active at some poll
    bool switch_on_followed = false;  // the switch on, the element the watch follows
    bool evidence_seen = false;       // such a switch seen at some poll
    bool auth_on_screen = false;
    bool alert_on_screen = false;
  };
  static bool lands(Watched grant, bool missing_seen, const Seen& seen);

 private:
  Step decide(const Poll& poll, const std::optional<system_settings::SeenWindow>& main,
              const std::optional<locate::Located>& report, bool covered, bool alert, const std::string& name);
  Step show(const Poll& poll, Moment moment, std::optional<spotlight::geometry::Shape> spot,
            std::optional<spotlight::geometry::Shape> target, std::optional<spotlight::geometry::Rect> anchor,
            const std::string& name) const;
  std::optional<Sign> work_out_sign(const Poll& poll, const std::optional<locate::Located>& report, bool landed);

  Start start_;
  std::optional<std::uint32_t> main_number_;
  std::uint64_t last_returned_ = 0;
  bool returned_read_ = false;
  std::optional<base::clock::Instant> returned_at_;
  bool missing_seen_ = false;
  std::optional<std::int32_t> first_pid_;
  bool own_active_seen_ = false;
  bool reported_ = false;
  std::size_t name_index_ = 0;
  std::optional<std::uint64_t> followed_;  // the change count of the switch last seen off
  bool evidence_seen_ = false;
  bool alert_seen_ = false;
  std::optional<base::clock::Instant> uncovered_since_;
  std::optional<base::clock::Instant> landed_at_;
  std::optional<bool> restart_;
  std::optional<base::clock::Instant> on_since_;
  std::optional<Sign> sign_;
  std::optional<Step> last_sent_;
};

// The rectangle's corner radius on the card: half its width or height, at most 12.
double radius_of(const spotlight::geometry::Rect& r);
// A show without a main window: no spotlight, the card at its default place.
Step placement(const std::vector<spotlight::geometry::Display>& displays, Moment moment, std::string name);

}  // namespace recorder_core::pane_card
