#include "recorder_core/setup.hpp"

#include <sys/stat.h>

#include <variant>

#include "base/files.hpp"
#include "base/log.hpp"
#include "recorder_core/app_window.hpp"
#include "recorder_core/capture/permissions.hpp"
#include "recorder_core/commands/dispatch.hpp"
#include "recorder_core/dock.hpp"
#include "recorder_core/home.hpp"
#include "recorder_core/host.hpp"
#include "recorder_core/launch.hpp"
#include "recorder_core/pane_card.hpp"
#include "recorder_core/session/readiness.hpp"
#include "recorder_core/settings.hpp"

namespace recorder_core::setup {

std::optional<std::filesystem::path> under_way_path(const shell::App& app) {
  auto dir = app.data_dir();
  if (!dir) return std::nullopt;
  return *dir / kMarker;
}

bool under_way(const shell::App& app) {
  auto path = under_way_path(app);
  struct stat st {};
  return path && base::files::fs()->stat(path->c_str(), &st) == 0;
}

void mark_under_way(shell::App& app) {
  auto path = under_way_path(app);
  if (!path) return;
  if (base::files::make_folders(path->parent_path())) return;
  (void)base::files::write_whole(*path, "");
}

void clear_under_way(const shell::App& app) {
  if (auto path = under_way_path(app)) (void)base::files::fs()->unlink(path->c_str());
}

void show(shell::App& app) {
  auto w = app_window::existing_or_built(app, "setup");
  if (!w) {
    base::log::warning("setup shows in Settings: {}", w.error());
    return settings::show(app);
  }
  dock::show_in_front(app, *w);
  // A permission trip started here shows the card over System Settings.
  pane_card::build_panel(app);
}

void hide(const shell::App& app) {
  base::log::debug("setup::hide");
  auto w = app.window("setup");
  if (!w) return;
  (void)w->hide();
  dock::after_hiding(app, "setup");
}

void hide_instead_of_closing(const shell::Window& window, const shell::WindowEvent& event) {
  if (event.kind != shell::WindowEvent::Kind::close_requested || window.label() != "setup") return;
  event.prevent_close();
  window.hide();
  if (auto app = window.app()) dock::after_hiding(*app, "setup");
}

bool forward_once(shell::App& app, std::string_view label) {
  if (!app.is_main_thread()) return false;
  auto w = app.window(label);
  if (!w || !w->native_window_number()) return true;
  if (!w->is_visible()) return false;
  if (app.is_active() && w->is_key()) return true;
  // In front and with the keyboard even while another application is active, which also
  // activates this one; the next attempt looks again.
  (void)w->present();
  return false;
}

void bring_in_front(const shell::App& app, std::string_view label) {
  try {
    launch::keep_looking(app.weak(), clock_seam().get(), [label = std::string(label)](shell::App& a) {
      return forward_once(a, label);
    }).detach();
  } catch (const std::system_error& e) {
    base::log::warning("the window is not kept in front: {}", e.what());
  }
}

void come_forward(shell::App& app) { bring_in_front(app, "setup"); }

Verdict verdict_of(bool set_up, const capture::permissions::PermissionState& grants,
                   const session::readiness::CaptureReadiness& readiness) {
  using namespace session::readiness;
  if (!set_up || !grants.screen_recording || !grants.accessibility) return Verdict::notFinished;
  if (std::holds_alternative<Ready>(readiness)) return Verdict::finishNow;
  if (std::holds_alternative<NeedsRegrant>(readiness)) return Verdict::notFinished;
  // A restart, or a grant the running process does not have yet.
  return Verdict::needsRestart;
}

Verdict may_finish_now(const shell::App& app) {
  const bool set_up = host::host()->is_set_up();
  if (!set_up) return Verdict::notFinished;
  const auto grants = capture::permissions::permission_state();
  if (!grants.screen_recording || !grants.accessibility) return Verdict::notFinished;
  return verdict_of(set_up, grants, session::readiness::current_readiness(session::readiness::latch_of(app)));
}

namespace {

void finish_on_main(shell::App& app) {
  clear_under_way(app);
  launch::setup_finished();
  hide(app);
  home::open(app);
}

}  // namespace

void register_commands(commands::Bodies& b) {
  // On the blocking pool, as its row says: the readiness check may wait for the capture probe.
  b.add("finish_setup", [](commands::Call& c) -> commands::Result {
    Verdict verdict = Verdict::notFinished;
    try {
      verdict = may_finish_now(c.app);
    } catch (const std::exception& e) {
      base::log::warning("the setup check failed: {}", e.what());
    }
    if (verdict == Verdict::needsRestart) return std::unexpected(commands::Refusal{base::json::Value("needsRestart")});
    if (verdict != Verdict::finishNow) return std::unexpected(commands::Refusal{base::json::Value("notFinished")});
    auto& clock = *clock_seam().get();
    if (!c.app.run_on_main_and_wait(finish_on_main, clock, clock.now() + std::chrono::seconds(5)))
      base::log::warning("finishing setup waits for the main thread");
    return base::json::Value(nullptr);
  });
  b.add("open_setup", commands::reads(commands::arg<std::optional<settings::Section>>("section")),
        [](commands::Call& c, std::optional<settings::Section> section) -> commands::Result {
          if (launch::current() == launch::Launch::Setup)
            show(c.app);
          else if (section)
            settings::show_at(c.app, std::move(*section));
          else
            settings::show(c.app);
          return base::json::Value(nullptr);
        });
}

base::Seam<base::clock::Clock>& clock_seam() {
  static base::Seam<base::clock::Clock> seam(base::clock::shared_system);
  return seam;
}

}  // namespace recorder_core::setup

namespace recorder_core::startup {

Callees::Setup Callees::Setup::standard() {
  return {
      .under_way = setup::under_way,
      .mark_under_way = setup::mark_under_way,
      .show = setup::show,
      .come_forward = setup::come_forward,
  };
}

}  // namespace recorder_core::startup
