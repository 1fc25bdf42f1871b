#include "recorder_core/session/recording/feedback.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "base/json_fields.hpp"
#include "base/log.hpp"
#include "recorder_core/capture/step.hpp"
#include "recorder_core/capture/target/watch.hpp"
#include "recorder_core/session/recording/persist.hpp"
#include "recorder_core/session/recording/steps.hpp"
#include "recorder_core/session/recording/stop.hpp"
#include "recorder_core/session/store/layout.hpp"

namespace recorder_core::session::recording {

namespace json = base::json;

namespace {

void announce_changed(const shell::App& app, state::SessionStep step) {
  app.emit("session://step", json::to_value(StepRecorded{std::move(step), DROPPED_CLICKS.load(),
                                                         IGNORED_CLICKS.load(), RECORDED_BYTES.load()}));
  persist_soon(app);
}

using state::same_point;

std::uint64_t age_of(std::uint64_t parked_at, std::uint64_t now) {
  return now > parked_at ? now - parked_at : 0;
}

// The newest of the last three click steps at exactly (x, y), reworded as a drag.
std::optional<state::SessionStep> reword_drag(state::Session& s, const std::optional<std::string>& place,
                                              bool moved, double x, double y) {
  if (s.phase != Phase::recording) return std::nullopt;
  const std::size_t n = s.steps.size();
  for (std::size_t back = 1; back <= std::min<std::size_t>(3, n); ++back) {
    state::SessionStep& step = s.steps[n - back];
    if (step.wording.action != capture::title::Action::click) continue;
    if (!same_point(step.click_x, x) || !same_point(step.click_y, y)) continue;
    step.wording = capture::title::Wording::as_drag(
        step.wording, place ? std::optional<std::string_view>(*place) : std::nullopt, moved);
    return step;
  }
  return std::nullopt;
}

// ---- closing threads

struct Closers {
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;
};
Closers& closers() {
  static Closers held;
  return held;
}

// Runs `work` on a new unnamed thread; false when the thread cannot be started.
template <class F>
bool on_own_thread(F work) {
  {
    std::lock_guard lock(closers().mutex);
    ++closers().running;
  }
  auto done = [] {
    std::lock_guard lock(closers().mutex);
    --closers().running;
    closers().changed.notify_all();
  };
  try {
    std::thread([work = std::move(work), done]() mutable {
      try {
        work();
      } catch (const std::exception& e) {
        base::log::error("ending the recording failed: {}", e.what());
      }
      done();
    }).detach();
    return true;
  } catch (const std::system_error& e) {
    base::log::warning("no thread could be started to end the recording: {}", e.what());
    done();
    return false;
  }
}

}  // namespace

// ---- late facts about recent steps

void outcome_seen(const shell::App& app, std::uint64_t since, capture::outcome::Outcome outcome, double x,
                  double y) {
  std::optional<state::SessionStep> changed;
  {
    auto r = RECORDING.lock();
    changed = r->session.note_outcome(since, outcome, x, y);
    if (!changed && PHASE.load() == Phase::recording)
      r->pending_outcome = PendingOutcome{x, y, since, wall_now(), outcome};
  }
  if (changed) announce_changed(app, std::move(*changed));
}

void switch_seen(const shell::App& app, std::uint64_t since, capture::element::SwitchState state, double x,
                 double y) {
  std::optional<state::SessionStep> changed = RECORDING.lock()->session.note_switched(since, state, x, y);
  if (changed) announce_changed(app, std::move(*changed));
}

void drag_ended(const shell::App& app, std::optional<std::string> place, bool moved, double x, double y) {
  std::optional<state::SessionStep> changed;
  {
    auto r = RECORDING.lock();
    changed = reword_drag(r->session, place, moved, x, y);
    if (!changed && PHASE.load() == Phase::recording)
      r->pending_drag = PendingDrag{std::move(place), x, y, wall_now(), moved};
  }
  if (changed) announce_changed(app, std::move(*changed));
}

bool upgrade_last(const shell::App& app, double x, double y, const state::Press& press, std::uint64_t at) {
  std::optional<state::SessionStep> changed = RECORDING.lock()->session.upgrade_last(x, y, press, at);
  if (!changed) return false;
  // The press made no step of its own.
  if (PHASE.load() != Phase::idle) IGNORED_CLICKS.fetch_add(1);
  announce_changed(app, std::move(*changed));
  return true;
}

std::optional<state::SessionStep> apply_parked(Recording& r, const state::SessionStep& appended) {
  std::optional<state::SessionStep> changed;
  const std::uint64_t now = wall_now();
  if (auto parked = std::exchange(r.pending_outcome, std::nullopt)) {
    const bool fresh = age_of(parked->parked_at, now) <= kParkedForMs;
    if (same_point(parked->x, appended.click_x) && same_point(parked->y, appended.click_y)) {
      if (fresh) {
        if (auto step = r.session.note_outcome(parked->since, parked->outcome, parked->x, parked->y))
          changed = step;
      }
    } else if (fresh) {
      r.pending_outcome = parked;
    }
  }
  if (auto parked = std::exchange(r.pending_drag, std::nullopt)) {
    const bool fresh = age_of(parked->parked_at, now) <= kParkedForMs;
    if (same_point(parked->x, appended.click_x) && same_point(parked->y, appended.click_y)) {
      if (fresh) {
        if (auto step = reword_drag(r.session, parked->place, parked->moved, parked->x, parked->y))
          changed = step;
      }
    } else if (fresh) {
      r.pending_drag = std::move(parked);
    }
  }
  return changed;
}

// ---- dropped clicks

void report_dropped(const shell::App& app, DropReason reason, std::uint64_t count) {
  if (count == 0 || PHASE.load() == Phase::idle) return;
  const std::uint64_t total = DROPPED_CLICKS.fetch_add(count) + count;
  dropped_by(reason).fetch_add(count);
  std::optional<EndReason> end;
  if (reason == DropReason::behind) {
    end = EndReason::fellBehind;
  } else if (reason == DropReason::noScreenshot || reason == DropReason::notRedacted) {
    if (SCREENSHOTS_FAILED.fetch_add(count) + count >= kFailuresInARow) end = EndReason::screenshotsFailing;
  }
  app.emit("session://dropped", json::to_value(ClickDropped{reason, total, IGNORED_CLICKS.load()}));
  persist_soon(app);
  if (end) close_elsewhere(app, *end);
}

// ---- ending a recording for a capture thread

void close_elsewhere(const shell::App& app, EndReason reason) {
  base::log::debug("session::recording::close_elsewhere {}", code(reason));
  // Another closing thread is on its way; the first reason wins.
  if (CLOSING.exchange(true)) return;
  if (PHASE.load() != Phase::recording) {
    CLOSING.store(false);
    return;
  }
  base::log::info("the recording ends: {}", code(reason));
  const bool started = on_own_thread([app, reason] {
    struct Cleared {
      ~Cleared() { CLOSING.store(false); }
    } cleared;
    (void)stop_in_turn(std::unique_lock(TURN), app, reason);
  });
  if (!started) CLOSING.store(false);
}

void end_for_lost_display(const shell::App& app, std::chrono::milliseconds at_most) {
  struct Done {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
  };
  auto done = std::make_shared<Done>();
  const bool started = on_own_thread([app, done] {
    {
      // A stop already under way (the tap's own, most often) goes first.
      std::unique_lock turn(TURN);
      if (PHASE.load() == Phase::recording) {
        base::log::info("the recording ends: {}", code(EndReason::captureLost));
        (void)stop_in_turn(std::move(turn), app, EndReason::captureLost);
      }
    }
    std::lock_guard lock(done->mutex);
    done->done = true;
    done->ended.notify_all();
  });
  if (!started) return;
  std::unique_lock lock(done->mutex);
  done->ended.wait_for(lock, at_most, [&] { return done->done; });
}

bool close_for(const shell::App& app, EndReason reason, std::uint64_t generation) {
  return on_own_thread([app, reason, generation] { (void)stop_if(generation, app, reason); });
}

std::optional<SessionSnapshot> stop_if(std::uint64_t generation, const shell::App& app, EndReason reason) {
  std::unique_lock turn(TURN);
  // A watcher replaced by a newer start or target stops nothing.
  if (PHASE.load() != Phase::recording || capture::target::watch::WATCHES.load() != generation)
    return std::nullopt;
  return stop_in_turn(std::move(turn), app, reason);
}

void wait_for_closers_for_tests() {
  std::unique_lock lock(closers().mutex);
  closers().changed.wait(lock, [] { return closers().running == 0; });
}

// ---- services around the live steps

std::optional<std::filesystem::path> frame_path_for(std::string_view id) {
  const std::string url = "qxframe://localhost/" + std::string(id);
  auto r = RECORDING.lock();
  auto find = [&](const auto& steps) -> std::optional<std::filesystem::path> {
    for (const auto& step : steps)
      if (step.frame.url == url) return step.frame_file;
    return std::nullopt;
  };
  return r->draft ? find(r->draft->steps) : find(r->session.steps);
}

std::optional<std::pair<std::string, std::optional<manifest::Linked>>> checked() {
  if (PHASE.load() != Phase::recording || PAUSED.load()) return std::nullopt;
  auto r = RECORDING.lock();
  if (!r->store) return std::nullopt;
  auto id = store::last_component(r->store->folder());
  if (!id) return std::nullopt;
  return std::pair{std::move(*id), r->linked};
}

std::expected<std::vector<draft::DraftStep>, draft::DraftError> remove_while_recording(std::uint64_t seq) {
  using draft::DraftError;
  auto r = RECORDING.lock();
  if (r->session.phase != Phase::recording || r->attempt || !r->store)
    return std::unexpected(DraftError::nothingToEdit);
  const auto& steps = r->session.steps;
  auto it =
      std::find_if(steps.begin(), steps.end(), [&](const state::SessionStep& s) { return s.seq == seq; });
  if (it == steps.end()) return std::unexpected(DraftError::noSuchStep);
  const std::uint64_t size = frame_size(it->frame_file);
  if (auto removed = store::remove_frame(r->store->folder(), it->frame_file); !removed) {
    base::log::warning("a step's screenshot could not be deleted: {}", removed.error().message());
    return std::unexpected(DraftError::frameNotDeleted);
  }
  capture::step::forget_frame(it->frame.url);
  take_off(size);
  (void)r->session.remove_while_recording(seq);
  return steps_now(*r);
}

}  // namespace recorder_core::session::recording
