#include "recorder_core/session/recording/stop.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/json_fields.hpp"
#include "base/log.hpp"
#include "recorder_core/capture/assist.hpp"
#include "recorder_core/capture/sample.hpp"
#include "recorder_core/capture/step.hpp"
#include "recorder_core/capture/tap.hpp"
#include "recorder_core/capture/typing.hpp"
#include "recorder_core/overlay.hpp"
#include "recorder_core/report.hpp"
#include "recorder_core/session/recording/attempt.hpp"
#include "recorder_core/session/recording/feedback.hpp"
#include "recorder_core/session/recording/persist.hpp"
#include "recorder_core/window.hpp"

namespace recorder_core::session::recording {

namespace json = base::json;

namespace {


// The pipeline drained of what it already took, DRAINING set meanwhile, whatever happens.
void drain_for_stop() {
  struct Draining {
    Draining() { capture::step::DRAINING.store(true); }
    ~Draining() { capture::step::DRAINING.store(false); }
  } draining;
  capture::step::drain_captures();
}

void send_usage(std::uint64_t steps, std::uint64_t seconds) {
  const DropCounts d = drop_counts();
  report::usage("usage.recording_finished", {{"steps", steps},
                                             {"seconds", seconds},
                                             {"dropped", DROPPED_CLICKS.load()},
                                             {"dropped_behind", d.behind},
                                             {"dropped_no_screenshot", d.noScreenshot},
                                             {"dropped_not_redacted", d.notRedacted},
                                             {"dropped_redaction_behind", d.redactionBehind},
                                             {"dropped_not_saved", d.notSaved},
                                             {"dropped_after_stop", d.afterStop},
                                             {"dropped_not_allowed", d.notAllowed},
                                             {"dropped_as_administrator", d.asAdministrator}});
}

}  // namespace

SessionSnapshot pause_now(const shell::App& app) {
  std::lock_guard turn(TURN);
  {
    auto r = RECORDING.lock();
    if (r->session.phase != Phase::recording || r->session.paused) return snapshot(*r);
  }
  capture::tap::uninstall();
  capture::typing::uninstall(false);
  // Clicks already taken still become steps.
  capture::step::drain_captures();
  SessionSnapshot taken;
  {
    auto r = RECORDING.lock();
    if (r->session.phase == Phase::recording) {
      r->session.paused = true;
      mirror(r->session);
    }
    taken = snapshot(*r);
  }
  tell_state(app, taken);
  return taken;
}

SessionSnapshot resume_now(const shell::App& app) {
  std::lock_guard turn(TURN);
  SessionSnapshot taken;
  bool tapped = false;
  {
    auto r = RECORDING.lock();
    if (r->session.phase != Phase::recording || !r->session.paused) return snapshot(*r);
    r->session.paused = false;
    mirror(r->session);
    auto installed = capture::tap::install(app);
    tapped = installed.has_value();
    if (!tapped) {
      base::log::warning("click capture did not come back on resume: {}",
                         capture::tap::code(installed.error()));
      r->session.paused = true;
      mirror(r->session);
    }
    taken = snapshot(*r);
  }
  if (tapped) {
    capture::assist::touch_focused();
    capture::typing::install(app);
    tell_state(app, taken);
  } else {
    close_elsewhere(app, EndReason::captureLost);
  }
  return taken;
}

SessionSnapshot stop_in_turn(std::unique_lock<std::mutex> turn, const shell::App& app,
                             std::optional<EndReason> reason) {
  capture::tap::uninstall();
  capture::typing::uninstall(false);
  drain_for_stop();

  bool was_recording = false;
  bool plain = true;
  std::optional<std::uint64_t> review_at;
  std::uint64_t steps = 0;
  std::uint64_t seconds = 0;
  SessionSnapshot taken;
  {
    auto r = RECORDING.lock();
    state::Session& s = r->session;
    was_recording = s.phase == Phase::recording;
    plain = !r->attempt || r->attempt->armed;
    if (was_recording) {
      s.phase = Phase::stopped;
      const std::optional<Attempt> attempt = std::exchange(r->attempt, std::nullopt);
      if (!attempt) {
        r->ended_because = reason;
        r->ended_at = wall_now();
        if (r->store) r->draft = draft::Draft::of_stopped(r->store->folder(), s.steps, s.removed);
      } else {
        place_attempt(*r, *attempt);
      }
    } else if (r->attempt && !r->attempt->armed) {
      // The attempt's count-in gives up.
      r->attempt.reset();
      std::lock_guard count(COUNT.mutex);
      COUNT.cancelled = true;
      COUNT.changed.notify_all();
    }
    mirror(s);
    if (!plain) {
      const std::optional<std::uint64_t> placed = std::exchange(r->placed_seq, std::nullopt);
      if (placed && r->draft) {
        const auto& steps = r->draft->steps;
        auto found = std::find_if(steps.begin(), steps.end(), [&](const auto& step) { return step.seq == *placed; });
        if (found != steps.end()) review_at = static_cast<std::uint64_t>(found - steps.begin());
      }
    }
    auto written = persist(*r);
    if (!written)
      base::log::warning("the stopped recording could not be saved: {}", written.error().message());
    r->unsaved = !written;
    taken = snapshot(*r);
    steps = s.steps.size();
    if (r->ended_at && s.phase != Phase::idle && *r->ended_at >= s.started_at)
      seconds = (*r->ended_at - s.started_at) / 1000;
  }
  if (plain && was_recording) send_usage(steps, seconds);
  capture::assist::restore_all();
  capture::sample::forget();
  tell_state(app, taken);
  if (was_recording) {
    app.emit("session://review", json::to_value(window::ReviewRequest{review_at}));
    window::show(app);
  }
  overlay::hide(app);
  turn.unlock();
  return taken;
}

void to_idle(Recording& r) {
  r.session.discard();
  forget_what_it_was(r);
  mirror(r.session);
  reset_counters();
}

std::optional<std::string> throw_away(Recording& r) {
  to_idle(r);
  std::optional<store::SessionStore> store = std::exchange(r.store, std::nullopt);
  if (!store) return std::nullopt;
  if (auto deleted = store->discard(); !deleted) {
    base::log::warning("the discarded recording's folder could not be deleted: {}",
                       deleted.error().message());
    return std::string(deleted.error().message());
  }
  return std::nullopt;
}

DiscardOutcome discard_now(const shell::App& app) {
  bool counting_attempt = false;
  {
    auto r = RECORDING.lock();
    counting_attempt = r->attempt && !r->attempt->armed;
  }
  std::unique_lock turn(TURN);
  // An attempt on the draft is folded in like a stop; nothing is deleted.
  if (counting_attempt) return DiscardOutcome{stop_in_turn(std::move(turn), app, std::nullopt), std::nullopt};
  capture::tap::uninstall();
  capture::typing::uninstall(true);
  DiscardOutcome out;
  {
    auto r = RECORDING.lock();
    out.problem = throw_away(*r);
    out.session = snapshot(*r);
  }
  capture::assist::restore_all();
  capture::sample::forget();
  tell_state(app, out.session);
  overlay::hide(app);
  window::hide(app);
  return out;
}

}  // namespace recorder_core::session::recording
