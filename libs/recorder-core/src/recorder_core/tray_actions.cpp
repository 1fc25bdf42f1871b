// What a click on the tray icon and a choice of its menu do. The handlers run on the main
// thread and never take the recording's turn lock: every start, pause, stop, discard and target
// switch runs on a short-lived thread of its own.
#include <atomic>
#include <thread>

#include "base/log.hpp"
#include "recorder_core/capture/displays.hpp"
#include "recorder_core/capture/target.hpp"
#include "recorder_core/feedback.hpp"
#include "recorder_core/flyout.hpp"
#include "recorder_core/home.hpp"
#include "recorder_core/launch.hpp"
#include "recorder_core/session/readiness.hpp"
#include "recorder_core/session/recording/persist.hpp"
#include "recorder_core/session/recording/start.hpp"
#include "recorder_core/session/recording/stop.hpp"
#include "recorder_core/settings.hpp"
#include "recorder_core/setup.hpp"
#include "recorder_core/shortcut.hpp"
#include "recorder_core/tray.hpp"
#include "recorder_core/update.hpp"

namespace recorder_core::tray {

namespace rec = session::recording;
using Phase = rec::Phase;

namespace {

std::atomic<bool> INLINE_JOBS{false};

std::uint64_t now_ms() {
  const std::int64_t ms = clock_seam().get()->wall_ms();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

bool in_setup() { return launch::current() == launch::Launch::Setup; }

std::optional<SeenRect> seen(const shell::tray::Rect& r) {
  // The shell reports an icon it never placed as an empty rectangle: nothing seen.
  if (r == shell::tray::Rect{}) return std::nullopt;
  return SeenRect{LogicalPosition{r.x, r.y}, LogicalSize{r.width, r.height}};
}

// A start's outcome kept for the status line, then one refresh asked for.
void remember_outcome(const shell::App& app, const rec::StartOutcome& outcome) {
  remember(refusal_line(outcome));
  refresh_later(app);
}

void record_again(shell::App& app) {
  if (auto refused = session::readiness::refused_for_readiness(app)) {
    remember(refusal_line(*refused));
  } else if (rec::discard_now(app).problem) {
    remember(labels().not_deleted_line);
  } else {
    remember(refusal_line(rec::start_now(app)));
  }
  refresh_later(app);
}

void screen_job(shell::App& app) {
  capture::target::switch_to(app, capture::target::Kind::screen);
  if (capture::displays::listed().size() < 2) {
    refresh_later(app);
    return;
  }
  home::choose_target(app, capture::target::Kind::screen);
}

// The not-ready refusal shows: the same line, visible in the phase read now.
bool not_ready_showing() {
  auto r = refusal();
  return r && r->line == labels().not_ready_line && visible_in(*r, rec::PHASE.load());
}

void choose_settings(shell::App& app) {
  if (in_setup()) {
    setup::show(app);
    return;
  }
  if (not_ready_showing()) {
    if (auto permissions = settings::Section::named("permissions")) {
      settings::show_at(app, *permissions);
      return;
    }
  }
  settings::show(app);
}

}  // namespace

base::Seam<base::clock::Clock>& clock_seam() {
  static base::Seam<base::clock::Clock> seam(base::clock::shared_system);
  return seam;
}

std::optional<std::string> refusal_line(const rec::StartOutcome& outcome) {
  if (std::holds_alternative<rec::NotReady>(outcome)) return labels().not_ready_line;
  if (auto* refused = std::get_if<rec::Refused>(&outcome)) return refused->message;
  return std::nullopt;
}

void off_thread(const shell::App& app, std::function<void(shell::App&)> job) {
  if (INLINE_JOBS.load()) {
    shell::App copy = app;
    job(copy);
    return;
  }
  try {
    std::thread([copy = app, job = std::move(job)]() mutable { job(copy); }).detach();
  } catch (const std::system_error&) {
    // No thread: the action is dropped.
  }
}

void run_jobs_inline_for_tests(bool inline_jobs) { INLINE_JOBS.store(inline_jobs); }

void on_tray_event(shell::App& app, const shell::tray::Event& event) {
  using K = shell::tray::Event::Kind;
  switch (event.kind) {
    case K::entered:
    case K::moved:
    case K::left:
    case K::released:
      remember_rect(app, seen(event.rect));
      break;
    case K::pressed:
      remember_rect(app, seen(event.rect));
      if (event.button == shell::tray::Button::right) {
        MENU_CLICK_UNTIL.store(now_ms() + 2000);
        // After this handler has returned.
        (void)app.post([](shell::App& a) { show_menu(a); });
      } else if (event.button == shell::tray::Button::left) {
        const auto h = host::host();
        if (!in_setup() || !h->is_set_up || h->is_set_up())
          home::toggle(app);
        else
          setup::show(app);
      }
      break;
    default:
      break;
  }
}

void on_menu(shell::App& app, std::string_view id) {
  MENU_CLICK_UNTIL.store(0);
  if (id == RECORD_ID) {
    shortcut::press(app, true);
  } else if (id == RECORD_AGAIN_ID) {
    if (rec::PHASE.load() == Phase::stopped) off_thread(app, record_again);
  } else if (id == PAUSE_ID) {
    pause_or_resume(app);
  } else if (id == STEPS_ID) {
    flyout::set_open(app, !flyout::OPEN.load());
  } else if (id == DISCARD_ID) {
    off_thread(app, [](shell::App& a) { (void)rec::discard_now(a); });
  } else if (id == REVEAL_ID) {
    (void)rec::reveal_now(app);
  } else if (id == TARGET_SCREEN_ID) {
    off_thread(app, screen_job);
  } else if (id == TARGET_APP_ID || id == TARGET_WINDOW_ID) {
    const auto kind = id == TARGET_APP_ID ? capture::target::Kind::app : capture::target::Kind::window;
    off_thread(app, [kind](shell::App& a) { capture::target::switch_to(a, kind); });
    home::choose_target(app, kind);
  } else if (id == OPEN_ID) {
    if (in_setup())
      setup::show(app);
    else
      home::open(app);
  } else if (id == APP_ITEM_ID) {
    const auto h = host::host();
    if (h->tray_item && h->tray_item->action) h->tray_item->action(app);
  } else if (id == SETTINGS_ID) {
    choose_settings(app);
  } else if (id == UPDATES_ID) {
    update::check_from_menu(app);
  } else if (id == FEEDBACK_ID) {
    feedback::open_from_menu(app);
  } else if (id == QUIT_ID) {
    app.exit(0);
  }
}

void pause_or_resume(shell::App& app) {
  if (rec::PHASE.load() != Phase::recording) return;
  // Decided here, from the state at the moment of the choice.
  if (rec::PAUSED.load())
    off_thread(app, [](shell::App& a) { (void)rec::resume_now(a); });
  else
    off_thread(app, [](shell::App& a) { (void)rec::pause_now(a); });
}

void start(shell::App& app, bool from_menu) {
  off_thread(app, [from_menu](shell::App& a) {
    const rec::StartOutcome outcome = rec::start_now(a);
    remember_outcome(a, outcome);
    if (!from_menu) home::say_start_refused(a, outcome);
  });
}

void finish(shell::App& app) {
  off_thread(app, [](shell::App& a) {
    std::unique_lock turn(rec::TURN);
    (void)rec::stop_in_turn(std::move(turn), a, std::nullopt);
  });
}

}  // namespace recorder_core::tray
