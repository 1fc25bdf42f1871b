#include "recorder_core/session/recording/attempt.hpp"

#include <algorithm>
#include <utility>

#include "base/json_fields.hpp"
#include "base/log.hpp"
#include "base/tasks.hpp"
#include "recorder_core/capture/assist.hpp"
#include "recorder_core/capture/ocr.hpp"
#include "recorder_core/capture/resolution.hpp"
#include "recorder_core/capture/sample.hpp"
#include "recorder_core/capture/step.hpp"
#include "recorder_core/capture/tap.hpp"
#include "recorder_core/capture/target.hpp"
#include "recorder_core/capture/target/watch.hpp"
#include "recorder_core/capture/typing.hpp"
#include "recorder_core/capture/unblurred.hpp"
#include "recorder_core/flyout.hpp"
#include "recorder_core/home.hpp"
#include "recorder_core/host.hpp"
#include "recorder_core/outline.hpp"
#include "recorder_core/overlay.hpp"
#include "recorder_core/preferences/preferences.hpp"
#include "recorder_core/session/readiness.hpp"
#include "recorder_core/session/recording/blocking.hpp"
#include "recorder_core/session/recording/persist.hpp"
#include "recorder_core/session/recording/start.hpp"
#include "recorder_core/session/recording/stop.hpp"
#include "recorder_core/session/store/recording.hpp"
#include "recorder_core/tray.hpp"
#include "recorder_core/window.hpp"

namespace recorder_core::session::recording {

namespace json = base::json;

namespace {

Refused nothing_to_recapture() { return Refused{NOTHING_TO_RECAPTURE.text()}; }

// A step of the draft the attempt throws away: its frame files deleted, its seq removed.
void throw_away_step(Recording& r, const state::SessionStep& step) {
  if (!r.draft) return;
  if (auto gone = store::remove_frame(r.draft->folder, step.frame_file); !gone) {
    base::log::warning("an attempt's extra screenshot was not deleted: {}", gone.error().message());
    return;
  }
  capture::step::forget_frame(step.frame.url);
  r.draft->removed.push_back(step.seq);
}

// The attempt the target names on the draft; none when it names nothing there.
std::optional<Attempt> resolved(const draft::Draft& d, const AttemptTarget& target) {
  Attempt a;
  if (const auto* here = std::get_if<AttemptTarget::Here>(&target.where)) {
    a.at = here->at;
    if (!here->after) {
      a.kind = AttemptKind::AtStart;
      return a;
    }
    if (*here->after >= d.steps.size()) return std::nullopt;
    a.kind = AttemptKind::After;
    a.anchor = here->after;
    a.number = *here->after;
    a.anchor_seq = d.steps[static_cast<std::size_t>(*here->after)].seq;
    return a;
  }
  if (const auto* step = std::get_if<AttemptTarget::Step>(&target.where)) {
    if (step->index >= d.steps.size()) return std::nullopt;
    a.kind = AttemptKind::Recapture;
    a.anchor = step->index;
    a.number = step->index;
    a.anchor_seq = d.steps[static_cast<std::size_t>(step->index)].seq;
    return a;
  }
  const std::uint64_t seq = std::get<AttemptTarget::TextStep>(target.where).seq;
  for (const draft::DraftStep& holder : d.steps) {
    for (std::size_t j = 0; j < holder.after.size(); ++j) {
      if (holder.after[j].seq != seq) continue;
      a.kind = AttemptKind::After;
      a.replaces_text = true;
      a.anchor_seq = holder.seq;
      a.at = j;
      a.number = seq;
      return a;
    }
  }
  return std::nullopt;
}

}  // namespace

StartOutcome arm_recapture(const shell::App& app, const AttemptTarget& target) {
  const readiness::CaptureReadiness ready = readiness::current_readiness(readiness::latch_of(app));
  if (!std::holds_alternative<readiness::Ready>(ready)) return NotReady{ready};
  SessionSnapshot taken;
  {
    auto r = RECORDING.lock();
    if (auto refused = attempt_refused(app, *r, false)) return std::move(*refused);
    settle_recapture(*r);
    if (!r->draft) return nothing_to_recapture();
    std::optional<Attempt> attempt = resolved(*r->draft, target);
    if (!attempt) return nothing_to_recapture();
    // No seq left above every one the draft has used: nothing can be captured into it.
    std::optional<std::uint64_t> first = r->draft->next_seq(r->session.next_seq);
    if (!first) return nothing_to_recapture();
    attempt->first_seq = *first;
    attempt->armed = true;
    r->attempt = std::move(attempt);
    ATTEMPT_ARMED.store(true, std::memory_order_release);
    taken = snapshot(*r);
  }
  tell_state(app, taken);
  window::hide(app);
  app.post([](shell::App& main) { home::open(main); });
  return Started{std::move(taken)};
}

StartOutcome armed_for(const shell::App& app, AttemptTarget target) {
  return on_blocking_pool(
      "arming an attempt", [app, target] { return arm_recapture(app, target); },
      [] { return StartOutcome{nothing_to_recapture()}; });
}

bool reopen_marked(Recording& r) {
  if (r.session.phase != Phase::stopped || !r.attempt) {
    r.attempt.reset();
    return false;
  }
  r.session.phase = Phase::recording;
  r.session.paused = false;
  if (r.session.next_seq) r.session.next_seq = std::max(*r.session.next_seq, r.attempt->first_seq);
  r.pending_drag.reset();
  r.pending_outcome.reset();
  SCREENSHOTS_FAILED.store(0, std::memory_order_release);
  mirror(r.session);
  return true;
}

void the_recapture_came_to_nothing(const shell::App& app, std::optional<std::uint64_t> anchor) {
  capture::sample::forget();
  overlay::hide(app);
  tell_state(app, current());
  app.emit("session://review", json::to_value(window::ReviewRequest{anchor}));
  window::show(app);
}

StartOutcome recapture_now(const shell::App& app) {
  const capture::target::ForRecording target = capture::target::for_recording();
  const readiness::CaptureReadiness ready = readiness::current_readiness(readiness::latch_of(app));
  if (!std::holds_alternative<readiness::Ready>(ready)) return NotReady{ready};
  std::optional<std::uint64_t> anchor;
  SessionSnapshot taken;
  std::optional<CountingIn> counting;
  {
    auto r = RECORDING.lock();
    if (auto refused = attempt_refused(app, *r, true)) return std::move(*refused);
    if (!target) return Refused{capture::target::says(target.error())};
    r->attempt->armed = false;
    anchor = r->attempt->anchor;
    {
      std::lock_guard count(COUNT.mutex);
      COUNT.cancelled = false;
    }
    ATTEMPT_ARMED.store(false, std::memory_order_release);
    counting.emplace();
    taken = snapshot(*r);
  }
  try {
    tell_state(app, taken);
    capture::ocr::warm_up();
    out_of_the_way(app);
    flyout::FOR_RECAPTURE.store(true, std::memory_order_release);
    outline::show(app, *target);
    auto clock = clock_seam().get();
    const base::clock::Instant deadline = clock->now() + overlay::count_in(app);
    overlay::show(app);
    std::unique_lock count(COUNT.mutex);
    while (!COUNT.cancelled && clock->wait_until(count, COUNT.changed, deadline)) {
    }
  } catch (...) {
    // Nothing started: the attempt goes with its count-in, so the draft can be recaptured again.
    RECORDING.lock()->attempt.reset();
    throw;
  }

  std::unique_lock turn(TURN);
  auto r = RECORDING.lock();
  const bool cancelled = !r->attempt;
  if (cancelled || !reopen_marked(*r)) {
    counting.reset();
    { auto released = std::move(r); }
    the_recapture_came_to_nothing(app, anchor);
    if (cancelled) return Started{current()};
    return nothing_to_recapture();
  }
  counting.reset();
  capture::target::begin(*target);
  capture::unblurred::IN_FORCE.store(
      preferences::with([](const preferences::Preferences& p) { return p.unblurred; }));
  capture::sample::begin(preferences::with([](const preferences::Preferences& p) { return p.dataMasking; }));
  capture::resolution::IN_FORCE.store(
      preferences::with([](const preferences::Preferences& p) { return p.fullResolution; }));
  tray::MENU_CLICK_UNTIL.store(0);
  if (auto tapped = capture::tap::install(app); !tapped) {
    r->session.phase = Phase::stopped;
    r->session.paused = false;
    r->attempt.reset();
    mirror(r->session);
    { auto released = std::move(r); }
    the_recapture_came_to_nothing(app, anchor);
    return Refused{capture::tap::text(tapped.error())};
  }
  return capture_started(app, std::move(r));
}

std::optional<window::ReviewRequest> let_go_of_armed(const shell::App& app) {
  window::ReviewRequest anchor;
  SessionSnapshot taken;
  {
    auto r = RECORDING.lock();
    if (!r->attempt || !r->attempt->armed) return std::nullopt;
    anchor.at = r->attempt->anchor;
    r->attempt.reset();
    ATTEMPT_ARMED.store(false, std::memory_order_release);
    taken = snapshot(*r);
  }
  tell_state(app, taken);
  return anchor;
}

void place_attempt(Recording& r, const Attempt& attempt) {
  std::vector<state::SessionStep> captured = r.session.take_since(attempt.first_seq);
  if (captured.empty() || !r.draft) return;
  for (std::size_t i = 1; i < captured.size(); ++i) throw_away_step(r, captured[i]);
  state::SessionStep first = std::move(captured.front());
  const std::uint64_t seq = first.seq;
  bool placed = false;
  if (attempt.kind == AttemptKind::Recapture) {
    const state::SessionStep copy = first;
    if (std::optional<draft::DraftStep> replaced = r.draft->recapture(attempt.anchor_seq, std::move(first))) {
      r.kept_step = std::move(replaced);
      r.recaptured_seq = seq;
      placed = true;
    } else {
      first = copy;
    }
  } else {
    const state::SessionStep copy = first;
    placed = r.draft->add_captured(attempt.kind, attempt.anchor_seq, attempt.at, attempt.replaces_text,
                                   attempt.number, std::move(first));
    if (!placed) first = copy;
  }
  if (placed)
    r.placed_seq = seq;
  else
    throw_away_step(r, first);
}

void settle_recapture(Recording& r) {
  if (!r.kept_step) return;
  draft::DraftStep kept = std::move(*r.kept_step);
  r.kept_step.reset();
  if (!r.draft) return;
  if (auto removed = store::remove_frame(r.draft->folder, kept.frame_file); !removed) {
    base::log::warning("the replaced step's screenshot was not deleted: {}", removed.error().message());
    return;
  }
  capture::step::forget_frame(kept.frame.url);
  r.draft->removed.push_back(kept.seq);
}

Edited undo_recaptured() {
  auto r = RECORDING.lock();
  if (r->upload.guideId || r->burning) return std::unexpected(draft::DraftError::uploaded);
  if (r->attempt || !r->kept_step) return std::unexpected(draft::DraftError::nothingToEdit);
  draft::DraftStep kept = std::move(*r->kept_step);
  r->kept_step.reset();
  if (!r->draft) return std::unexpected(draft::DraftError::nothingToEdit);
  if (auto done = r->draft->put_back(r->recaptured_seq, kept); !done) {
    r->kept_step = std::move(kept);
    return std::unexpected(done.error());
  }
  return r->draft->steps;
}

DiscardOutcome retake_now(const shell::App& app) {
  std::optional<manifest::Linked> linked;
  {
    auto r = RECORDING.lock();
    if (r->linked && r->linked->recapture) linked = r->linked;
  }
  DiscardOutcome out = discard_now(app);
  if (!out.problem && linked) {
    shell::App handle = app;
    host::links()->give_back(handle, std::move(*linked));
  }
  return out;
}

void register_attempt_commands(commands::Bodies& b) {
  using commands::arg;
  using commands::Call;
  using commands::reads;
  using commands::Result;
  using std::uint64_t;
  b.add("recapture_step", reads(arg<uint64_t>("index")), [](Call& c, uint64_t index) -> Result {
    return json::to_ordered(armed_for(c.app, {AttemptTarget::Step{index}}));
  });
  b.add("record_step_here", reads(arg<std::optional<uint64_t>>("after"), arg<uint64_t>("at")),
        [](Call& c, const std::optional<uint64_t>& after, uint64_t at) -> Result {
          return json::to_ordered(armed_for(c.app, {AttemptTarget::Here{after, at}}));
        });
  b.add("record_text_step", reads(arg<uint64_t>("seq")), [](Call& c, uint64_t seq) -> Result {
    return json::to_ordered(armed_for(c.app, {AttemptTarget::TextStep{seq}}));
  });
  // Keeping is an edit that changes nothing: its admission settles the recapture.
  b.add("keep_recapture", [](Call& c) {
    return edited(c.app, "keep_recapture", Announce::state, [](draft::Draft&) { return draft::Edit{}; });
  });
  b.add("undo_recapture", [](Call& c) -> Result {
    auto done = base::tasks::runtime()->run_blocking([] { return undo_recaptured(); });
    tell_state(c.app, current());
    if (!done) {
      base::log::error("undo_recapture failed on the blocking pool: {}", done.error().message);
      return std::unexpected(commands::thrown_refusal());
    }
    if (!*done) return std::unexpected(commands::refusal(done->error()));
    persist_soon(c.app);
    return draft::to_json(**done);
  });
  b.add("retake_recapture", [](Call& c) -> Result {
    return json::to_ordered(on_blocking_pool(
        "retake_recapture", [app = c.app] { return retake_now(app); }));
  });
  b.add("cancel_attempt", [](Call& c) -> Result {
    auto let_go = on_blocking_pool(
        "cancel_attempt", [app = c.app] { return let_go_of_armed(app); },
        [] { return std::optional<window::ReviewRequest>(); });
    if (let_go) {
      home::hide(c.app);
      c.app.emit("session://review", json::to_value(*let_go));
      window::show(c.app);
    }
    return json::Value(nullptr);
  });
}

}  // namespace recorder_core::session::recording
