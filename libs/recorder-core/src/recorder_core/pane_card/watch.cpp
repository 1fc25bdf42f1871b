#include "recorder_core/pane_card/watch.hpp"

#include <algorithm>
#include <chrono>

namespace recorder_core::pane_card {

namespace {

using namespace std::chrono_literals;
using spotlight::geometry::Rect;
using spotlight::geometry::Shape;
using system_settings::SeenWindow;
using system_settings::WindowKind;

std::int64_t whole_seconds(base::clock::Duration d) {
  return d < base::clock::Duration::zero() ? 0 : std::chrono::duration_cast<std::chrono::seconds>(d).count();
}

Rect rect_of(const SeenWindow& w) { return {w.bounds.x, w.bounds.y, w.bounds.width, w.bounds.height}; }
double area_of(const SeenWindow& w) { return w.bounds.width * w.bounds.height; }

// System Settings' main window; the one chosen before keeps its place while it is at least as
// large.
std::optional<std::size_t> main_window(const std::vector<SeenWindow>& windows, std::optional<std::uint32_t> before) {
  const std::optional<std::size_t> best = system_settings::main_window(windows);
  if (best && before)
    for (std::size_t i = 0; i < windows.size(); ++i) {
      const SeenWindow& w = windows[i];
      if (w.number == *before && system_settings::could_be_main(w) && area_of(w) >= area_of(windows[*best])) return i;
    }
  return best;
}

bool is_alert(const std::vector<SeenWindow>& windows, std::optional<std::size_t> main, std::size_t i) {
  const SeenWindow& w = windows[i];
  return (w.kind == WindowKind::privacyExtension && system_settings::larger_than(w, 40, 40)) ||
         system_settings::sheet_in_front(windows, main, i);
}

Rect grown(const Rect& r, double by) { return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by}; }

}  // namespace

double radius_of(const Rect& r) { return std::max(0.0, std::min({r.width / 2, 12.0, r.height / 2})); }

Step placement(const std::vector<spotlight::geometry::Display>& displays, Moment moment, std::string name) {
  Step s;
  s.kind = Step::Kind::show;
  s.card = spotlight::geometry::card(std::nullopt, std::nullopt, displays);
  s.moment = moment;
  s.name = std::move(name);
  return s;
}

Watch::Watch(Start start) : start_(std::move(start)) {
  if (start_.grant == Watched::screenRecording && start_.restart_pending) restart_ = true;
}

bool Watch::lands(Watched grant, bool missing_seen, const Seen& seen) {
  if (seen.granted && missing_seen) return true;
  // Screen Recording and Input Monitoring take effect only after a restart: the switch tells.
  if (grant == Watched::accessibility || !seen.own_active_seen) return false;
  if (seen.switch_on_followed && !seen.auth_on_screen) return true;
  return seen.evidence_seen && seen.alert_on_screen;
}

Decided Watch::poll(const Poll& p, const Locator& locator) {
  Decided out;
  const auto elapsed = p.now - start_.at;
  if (whole_seconds(elapsed) > 599) {
    out.step.kind = Step::Kind::stop;
    return out;
  }
  const std::vector<SeenWindow>& windows = p.sight.windows;
  const std::optional<std::size_t> main_at = main_window(windows, main_number_);
  std::optional<SeenWindow> main;
  if (main_at) {
    main = windows[*main_at];
    main_number_ = main->number;
  }
  if (p.displays.empty()) {
    out.skipped = true;
    return out;
  }

  if (!returned_read_) {
    returned_read_ = true;
    last_returned_ = p.returned;
  } else if (p.returned != last_returned_) {
    last_returned_ = p.returned;
    if (!landed_at_ && own_active_seen_) returned_at_ = p.now;
  }
  const bool missing_before = missing_seen_;
  if (!p.granted) missing_seen_ = true;
  if (p.opened == start_.generation && start_.generation != 0 && p.sight.pid && !first_pid_) first_pid_ = p.sight.pid;

  bool prompt = false, auth = false, alert = false, covered = false;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const SeenWindow& w = windows[i];
    if (w.kind == WindowKind::accessPrompt) prompt = true;
    if (w.kind == WindowKind::authAgent) auth = true;
    if (is_alert(windows, main_at, i)) alert = true;
  }
  covered = prompt || auth || alert;

  std::optional<locate::Wanted> wanted;
  const bool settled = !(p.granted && missing_before) && (!covered || (!prompt && !auth));
  if (p.sight.active && p.sight.pid && p.trusted && main && settled)
    wanted = locate::Wanted{{main->bounds.x, main->bounds.y, main->bounds.width, main->bounds.height}, *p.sight.pid,
                            static_cast<std::int32_t>(main->number), !covered};
  Report report = locator(wanted);
  if (report.located && (!main || report.located->number != static_cast<std::int32_t>(main->number)))
    report.located.reset();
  const std::optional<locate::Located>& located = report.located;
  if (located) {
    reported_ = true;
    name_index_ = located->name;
    if (located->off) followed_ = located->changes;
  }
  const std::string name =
      reported_ && name_index_ < start_.names.size() ? start_.names[name_index_] : start_.own_name;

  const bool ours = p.sight.pid && (followed_.has_value() || (first_pid_ && *p.sight.pid == *first_pid_));
  if (p.sight.active && ours) own_active_seen_ = true;
  if (alert) alert_seen_ = true;
  if (covered)
    uncovered_since_.reset();
  else if (!uncovered_since_)
    uncovered_since_ = p.now;
  const bool on_followed = located && !located->off && followed_ && located->changes == *followed_;
  if (on_followed) evidence_seen_ = true;

  if (!landed_at_ && lands(start_.grant, missing_before,
                           {.granted = p.granted,
                            .own_active_seen = own_active_seen_,
                            .switch_on_followed = on_followed,
                            .evidence_seen = evidence_seen_,
                            .auth_on_screen = auth,
                            .alert_on_screen = alert})) {
    landed_at_ = p.now;
    // Landed while the check still says no: the grant waits for a restart.
    if (start_.grant == Watched::screenRecording && !restart_) {
      restart_ = !p.granted;
      out.restart = restart_;
    }
  }
  out.sign = work_out_sign(p, located, landed_at_.has_value());

  Step step = decide(p, main, located, covered, alert, name);
  out.hold_escape = step.kind == Step::Kind::show && step.spotlight && !report.typing;
  out.send = !last_sent_ || differs(step, *last_sent_);
  if (out.send) last_sent_ = step;
  out.step = std::move(step);
  return out;
}

std::optional<Sign> Watch::work_out_sign(const Poll& p, const std::optional<locate::Located>& located, bool landed) {
  const bool grant_of_setup = start_.grant == Watched::screenRecording || start_.grant == Watched::accessibility;
  if (start_.origin != Origin::setup || !grant_of_setup) return std::nullopt;
  if (landed || p.granted) {
    on_since_.reset();
    return std::nullopt;
  }
  // On in System Settings while the grant stays missing: a stale entry, whatever was seen before.
  bool switch_on = located && !located->off;
  if (start_.grant == Watched::accessibility && followed_ && !(located && located->off)) switch_on = true;
  if (start_.grant == Watched::screenRecording && restart_.value_or(false)) switch_on = false;
  if (switch_on) {
    if (!on_since_) on_since_ = p.now;
  } else {
    on_since_.reset();
  }
  std::optional<Sign> now;
  if (on_since_ && whole_seconds(p.now - *on_since_) > 5)
    now = Sign::refused;
  else if (returned_at_ && p.now - *returned_at_ >= 6s)
    now = Sign::returned;
  if (!now || (sign_ && *sign_ >= *now)) return std::nullopt;
  sign_ = now;
  return now;
}

Step Watch::show(const Poll& p, Moment moment, std::optional<Shape> spot, std::optional<Shape> target,
                 std::optional<Rect> anchor, const std::string& name) const {
  Step s;
  s.kind = Step::Kind::show;
  s.spotlight = spot;
  s.card = spotlight::geometry::card(target, anchor, p.displays);
  s.moment = moment;
  s.name = name;
  return s;
}

Step Watch::decide(const Poll& p, const std::optional<SeenWindow>& main, const std::optional<locate::Located>& located,
                   bool covered, bool alert, const std::string& name) {
  Step hide;
  hide.kind = Step::Kind::hide;
  Step stop;
  stop.kind = Step::Kind::stop;
  Step done;
  done.kind = Step::Kind::done;
  const auto since_start = whole_seconds(p.now - start_.at);
  const Watched grant = start_.grant;
  auto placed = [&](Moment moment) { return placement(p.displays, moment, name); };

  if (landed_at_) {
    const auto since_landing = whole_seconds(p.now - *landed_at_);
    if (grant == Watched::accessibility) return done;
    if (!covered && alert_seen_) {
      const bool followed_still = located && followed_ && located->changes == *followed_;
      if (restart_ || followed_still) return done;
      return uncovered_since_ && p.now - *uncovered_since_ >= 1s ? done : hide;
    }
    if (since_landing > 59 || !p.sight.running) return stop;
    if (p.sight.active && since_landing >= 1 && !covered) return done;
    if (!p.sight.active && !covered) return since_landing < 1 ? hide : stop;
    if (alert) {
      if (!main) return placed(Moment::quitAndReopen);
      const Rect r = rect_of(*main);
      const Shape whole{r, radius_of(r)};
      return show(p, Moment::quitAndReopen, std::nullopt, whole, r, name);
    }
    return hide;
  }

  const bool asking = start_.generation != 0 && p.asking == start_.generation;
  if (asking)
    for (const SeenWindow& w : p.sight.windows)
      if (w.kind == WindowKind::accessPrompt) {
        const Rect r = rect_of(w);
        return show(p, Moment::asking, std::nullopt, Shape{r, radius_of(r)}, r, name);
      }

  const bool ours = p.sight.pid && (followed_.has_value() || (first_pid_ && *p.sight.pid == *first_pid_));
  if (p.sight.running && p.sight.active && ours && !covered) {
    const Moment moment = sign_ == Sign::refused ? Moment::stuck : Moment::switch_;
    if (moment == Moment::switch_ && located && !located->off) return hide;
    if (!main) return since_start <= 3 ? hide : placed(moment);
    const Rect window = rect_of(*main);
    Shape spot{window, radius_of(window)};
    if (located && located->off) {
      const Rect g = grown({located->rect.x, located->rect.y, located->rect.width, located->rect.height}, 6);
      spot = Shape{g, g.height / 2};
    }
    return show(p, moment, spot, spot, window, name);
  }
  return hide;
}

}  // namespace recorder_core::pane_card
