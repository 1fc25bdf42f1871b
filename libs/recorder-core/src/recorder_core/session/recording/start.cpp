#include "recorder_core/session/recording/start.hpp"

#include <string>
#include <utility>

#include "base/json_fields.hpp"
#include "base/log.hpp"
#include "recorder_core/app_window.hpp"
#include "recorder_core/capture/assist.hpp"
#include "recorder_core/capture/ocr.hpp"
#include "recorder_core/capture/resolution.hpp"
#include "recorder_core/capture/sample.hpp"
#include "recorder_core/capture/tap.hpp"
#include "recorder_core/capture/target.hpp"
#include "recorder_core/capture/target/watch.hpp"
#include "recorder_core/capture/typing.hpp"
#include "recorder_core/capture/unblurred.hpp"
#include "recorder_core/home.hpp"
#include "recorder_core/host.hpp"
#include "recorder_core/journey.hpp"
#include "recorder_core/language/language.hpp"
#include "recorder_core/outline.hpp"
#include "recorder_core/overlay.hpp"
#include "recorder_core/pane_card.hpp"
#include "recorder_core/preferences/preferences.hpp"
#include "recorder_core/session/readiness.hpp"
#include "recorder_core/session/recording/attempt.hpp"
#include "recorder_core/session/recording/persist.hpp"
#include "recorder_core/session/store/holds.hpp"
#include "recorder_core/session/store/internal/posix.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "recorder_core/settings.hpp"
#include "recorder_core/setup.hpp"
#include "recorder_core/tray.hpp"
#include "recorder_core/update.hpp"
#include "recorder_core/upload/environment.hpp"
#include "recorder_core/window.hpp"
#include "recorder_core/words/words.hpp"

namespace recorder_core::session::recording {

namespace json = base::json;

namespace {

Refused refused(std::string message) { return Refused{std::move(message)}; }

std::string no_room() { return words::t_in("capture.noRoom", language::IN_USE.get()); }

bool short_of_room(const store::SessionStore& store) {
  // Free space that cannot be read does not refuse.
  auto free = store::posix::free_bytes(store.folder());
  return free && *free < kLeastFreeToStart;
}

// What the checks under RECORDING settled: an answer, or the new folder to record into.
struct Cleared {
  store::SessionStore store;
  std::optional<manifest::Linked> tie;
};

// The checks before anything shows, first refusal wins.
std::variant<StartOutcome, Cleared> checked_start(const shell::App& app,
                                                  const capture::target::ForRecording& target,
                                                  std::optional<CountingIn>& counting) {
  std::optional<readiness::CaptureReadiness> ready;
  while (true) {
    auto r = RECORDING.lock();
    if (r->session.phase == Phase::recording) return Started{snapshot(*r)};
    if (r->session.phase == Phase::stopped) return refused(STOPPED_IN_THE_WAY.text());
    if (COUNTING_IN.load()) return Started{snapshot(*r)};
    if (!ready) {
      // Readiness may wait a second for its probe: worked out once, with no lock held, and
      // the checks made again.
      { auto released = std::move(r); }
      ready = readiness::current_readiness(readiness::latch_of(app));
      continue;
    }
    if (!std::holds_alternative<readiness::Ready>(*ready)) return NotReady{*ready};
    if (journey::UNDER_WAY.load()) return refused(journey::RUN_IN_THE_WAY.text());
    if (!target) return refused(capture::target::says(target.error()));
    auto root = store::sessions_root(app.data_dir());
    if (!root) return refused(std::string(root.error().message()));
    auto made = store::SessionStore::create(*root);
    if (!made) return refused(std::string(made.error().message()));
    if (short_of_room(*made)) {
      if (auto deleted = made->discard(); !deleted)
        base::log::warning("the new recording's folder could not be deleted: {}", deleted.error().message());
      return refused(no_room());
    }
    if (auto swept = store::sweep_stale(*root, made->folder()); !swept)
      base::log::warning("stale recordings could not be swept: {}", swept.error().message());
    counting.emplace();
    return Cleared{std::move(*made), host::links()->take_for_recording()};
  }
}


}  // namespace

void out_of_the_way(const shell::App& app) {
  home::hide(app);
  window::hide(app);
  settings::hide(app);
  setup::hide(app);
  update::hide(app);
  pane_card::hide(app);
  journey::hide(app);
  for (std::string_view label : host::host()->app_windows) app_window::hide(app, label);
}

void the_start_came_to_nothing(const shell::App& app, std::optional<manifest::Linked> tie) {
  capture::sample::forget();
  overlay::hide(app);
  if (tie) {
    shell::App handle = app;
    host::links()->rearm(handle, std::move(*tie));
  }
  tell_state(app, current());
}

StartOutcome start_now(const shell::App& app) {
  // Every road that starts a recording starts an armed attempt instead.
  if (ATTEMPT_ARMED.load(std::memory_order_acquire)) return recapture_now(app);
  // A target that cannot be recorded is only reported after the checks before it.
  const capture::target::ForRecording target = capture::target::for_recording();
  std::optional<CountingIn> counting;
  auto checked = checked_start(app, target, counting);
  if (auto* answer = std::get_if<StartOutcome>(&checked)) return std::move(*answer);
  Cleared cleared = std::move(std::get<Cleared>(checked));

  capture::ocr::warm_up();
  out_of_the_way(app);
  outline::show(app, *target);
  auto clock = clock_seam().get();
  // The count-in of a plain start cannot be cut short.
  clock->sleep_for(overlay::count_in(app));

  std::unique_lock turn(TURN);
  auto r = RECORDING.lock();
  const std::uint64_t now = wall_now();
  if (r->session.phase != Phase::idle) {
    // Another command opened or started a recording meanwhile: it stays as it is.
    counting.reset();
    if (auto deleted = cleared.store.discard(); !deleted)
      base::log::warning("the new recording's folder could not be deleted: {}", deleted.error().message());
    { auto released = std::move(r); }
    the_start_came_to_nothing(app, std::move(cleared.tie));
    return refused(std::string(state::SessionError::kText));
  }

  reset_counters();
  forget_what_it_was(*r);
  r->linked = std::move(cleared.tie);
  r->session.discard();
  r->session.phase = Phase::recording;
  r->session.paused = false;
  r->session.started_at = now;
  r->store.emplace(std::move(cleared.store));
  mirror(r->session);
  counting.reset();
  capture::target::begin(*target);
  r->kinds_left = preferences::with([](const preferences::Preferences& p) { return p.unblurred; });
  capture::unblurred::IN_FORCE.store(r->kinds_left);
  r->data_masking = preferences::with([](const preferences::Preferences& p) { return p.dataMasking; });
  capture::sample::begin(r->data_masking);
  capture::resolution::IN_FORCE.store(
      preferences::with([](const preferences::Preferences& p) { return p.fullResolution; }));
  r->system = upload::environment::System::now();
  tray::MENU_CLICK_UNTIL.store(0);

  if (auto tapped = capture::tap::install(app); !tapped) {
    r->session.discard();
    std::optional<store::SessionStore> store = std::exchange(r->store, std::nullopt);
    if (auto deleted = store->discard(); !deleted)
      base::log::warning("the unstarted recording's folder could not be deleted: {}",
                         deleted.error().message());
    std::optional<manifest::Linked> tie = std::exchange(r->linked, std::nullopt);
    mirror(r->session);
    { auto released = std::move(r); }
    the_start_came_to_nothing(app, std::move(tie));
    return refused(capture::tap::text(tapped.error()));
  }
  return capture_started(app, std::move(r));
}

StartOutcome capture_started(const shell::App& app, RecordingLock::Held r) {
  SessionSnapshot taken = snapshot(*r);
  { auto released = std::move(r); }
  capture::assist::touch_focused();
  capture::typing::install(app);
  capture::target::watch::watch(app);
  tell_state(app, taken);
  return Started{std::move(taken)};
}

std::optional<StartOutcome> attempt_refused(const shell::App& app, const Recording& r, bool armed) {
  (void)app;
  const bool busy = r.session.phase != Phase::stopped || r.damaged || COUNTING_IN.load();
  const bool uploaded = r.upload.guideId.has_value();
  const bool cannot = armed ? (!r.attempt || !r.attempt->armed || uploaded || busy || r.burning)
                            : (uploaded || r.attempt || busy || r.burning);
  if (cannot) return refused(NOTHING_TO_RECAPTURE.text());
  if (journey::UNDER_WAY.load()) return refused(journey::RUN_IN_THE_WAY.text());
  if (!r.store) return refused(NOTHING_TO_RECAPTURE.text());
  if (short_of_room(*r.store)) return refused(no_room());
  return std::nullopt;
}

}  // namespace recorder_core::session::recording
