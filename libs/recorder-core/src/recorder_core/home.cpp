#include "recorder_core/home.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/log.hpp"
#include "recorder_core/commands/dispatch.hpp"
#include "recorder_core/host.hpp"
#include "recorder_core/launch.hpp"
#include "recorder_core/settings.hpp"
#include "recorder_core/tray.hpp"

namespace recorder_core::home {

namespace rec = session::recording;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view kLabel = "home";
constexpr double kTall = 452;
constexpr double kShort = 384;

std::atomic<int> SETTLE_THREADS{0};

std::uint64_t now_ms() {
  const std::int64_t ms = clock_seam().get()->wall_ms();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::optional<tray::Rect> icon_rect() {
  std::lock_guard lock(tray::ICON_RECT.mutex);
  return tray::ICON_RECT.rect;
}

void place_at_hang(shell::App& app, const shell::Window& panel) {
  if (auto hang = where_it_hangs(app)) panel::place(panel, hang->frame);
}

// The pointer over the icon's rectangle grown by 2 points, edges included.
bool on_icon(const shell::App& app) {
  auto at = panel::pointer(app);
  auto icon = icon_rect();
  if (!at || !icon) return false;
  return at->x >= icon->x - 2 && at->x <= icon->x + icon->width + 2 && at->y >= icon->y - 2 &&
         at->y <= icon->y + icon->height + 2;
}

bool launch_elsewhere(std::uint8_t choice) { return choice == 1 || choice == 2; }

}  // namespace

base::Seam<base::clock::Clock>& clock_seam() {
  static base::Seam<base::clock::Clock> seam(base::clock::shared_system);
  return seam;
}

double home_height() {
  const bool counting_or_recording = rec::COUNTING_IN.load() || rec::PHASE.load() == rec::Phase::recording;
  if (CARD.load()) return counting_or_recording ? kShort : kTall;
  return rec::ATTEMPT_ARMED.load() && !counting_or_recording ? kTall : kShort;
}

std::optional<Hang> where_it_hangs(const shell::App& app) {
  auto display = panel::pointer_display(app);
  if (!display) return std::nullopt;
  const double s = display->scale > 0 ? display->scale : 1;
  const double X = display->work_position.x / s, Y = display->work_position.y / s;
  const double W = display->work_size.width / s, H = display->work_size.height / s;
  auto icon = icon_rect();
  const bool under = icon && icon->width > 0 && icon->height > 0 && Y > icon->y;
  const double h = home_height();
  double x = 0, y = 0;
  if (under) {
    x = icon->x + icon->width * 0.5 - kWidth / 2;
    y = std::min(icon->y + icon->height, Y) + 6;
  } else {
    x = X + W - kWidth - 8;
    y = Y + 6;
  }
  x = std::clamp(x, X + 8, std::max(X + 8, X + W - kWidth - 8));
  y = std::clamp(y, Y, std::max(Y, Y + H - h - 8));
  return Hang{panel::PanelFrame{x, y, kWidth, h}, under};
}

void reveal(const shell::Window& window) {
  OPENED_AT.store(now_ms());
  TAKEN_BACK.store(false);
  (void)window.show();
  (void)window.focus();
}

void open(shell::App& app) {
  auto panel = app.window(kLabel);
  if (!panel) {
    settings::show(app);
    return;
  }
  tray::refresh_icon_rect(app);
  CARD.store(host::links()->shows_row());
  place_at_hang(app, *panel);
  reveal(*panel);
}

void hide(const shell::App& app) {
  base::log::debug("home::hide");
  if (!app.window(kLabel)) return;
  CLOSED_AT.store(now_ms());
  (void)app.post([](shell::App& a) {
    if (auto w = a.window(kLabel)) (void)w->hide();
  });
}

void toggle(shell::App& app) {
  auto panel = app.window(kLabel);
  if (!panel) {
    settings::show(app);
    return;
  }
  const bool visible = panel->is_visible();
  const std::uint64_t closed = CLOSED_AT.load();
  bool opens = !visible;
  if (closed != 0) {
    const std::uint64_t now = now_ms();
    const std::uint64_t since = now > closed ? now - closed : 0;
    opens = !visible && since >= 250;
  }
  if (opens)
    open(app);
  else
    hide(app);
}

void take_back(shell::App& app) {
  auto panel = app.window(kLabel);
  if (panel && panel->is_visible()) (void)panel->focus();
}

void take_back_later(const shell::App& app) {
  (void)app.post([](shell::App& a) { take_back(a); });
}

void dismiss_on_blur(const shell::Window& window, const shell::WindowEvent& event) {
  if (window.label() != kLabel || event.kind != shell::WindowEvent::Kind::blurred) return;
  auto app = window.app();
  if (!app) return;
  const std::uint64_t opened = OPENED_AT.load();
  auto take = [&] {
    TAKEN_BACK.store(true);
    take_back_later(*app);
  };
  if (on_icon(*app)) {
    // The click reaches the tray, whose toggle closes the panel.
    if (opened == 0 || TAKEN_BACK.load()) return;
    take();
    return;
  }
  if (opened == 0) return;
  const std::uint64_t now = now_ms();
  if (now < launch::GIVING_BACK_UNTIL.load()) {
    if (!TAKEN_BACK.load()) take();
    return;
  }
  const bool recent = now < opened + 120;
  if (!recent) hide(*app);
}

void settle_step(shell::App& app, const SettleState& state, bool late, bool quiet) {
  auto panel = app.window(kLabel);
  if (!panel) {
    state->store(static_cast<std::uint8_t>(Settle::done));
    const std::uint8_t choice = host::links()->close_launch();
    if (!launch_elsewhere(choice) && (choice == 0 || !quiet)) settings::show(app);
    return;
  }
  switch (static_cast<Settle>(state->load())) {
    case Settle::waiting: {
      tray::refresh_icon_rect(app);
      CARD.store(host::links()->shows_row());
      auto hang = where_it_hangs(app);
      if (hang) panel::place(*panel, hang->frame);
      if (late || (hang && hang->under_icon)) state->store(static_cast<std::uint8_t>(Settle::placed));
      break;
    }
    case Settle::placed: {
      const std::uint8_t choice = host::links()->close_launch();
      if (!launch_elsewhere(choice) && (choice == 0 || !quiet)) reveal(*panel);
      state->store(static_cast<std::uint8_t>(Settle::done));
      break;
    }
    case Settle::done:
      break;
  }
}

void settle(shell::App& app, bool quiet) {
  auto state = std::make_shared<std::atomic<std::uint8_t>>(static_cast<std::uint8_t>(Settle::waiting));
  auto clock = clock_seam().get();
  SETTLE_THREADS.fetch_add(1);
  try {
    std::thread([weak = app.weak(), state, clock, quiet] {
      const auto started = clock->now();
      bool ending = false;
      while (state->load() != static_cast<std::uint8_t>(Settle::done)) {
        const auto passed = clock->now() - started;
        if (std::chrono::duration_cast<std::chrono::seconds>(passed).count() > 2) break;
        const bool late = passed >= 1500ms;
        auto a = weak.lock();
        if (!a || !a->post([state, late, quiet](shell::App& main) { settle_step(main, state, late, quiet); })) {
          ending = true;
          break;
        }
        a.reset();
        clock->sleep_for(25ms);
      }
      // An app that is gone is a program ending, whose host may already be destroyed: its
      // launch needs no closing then.
      if (!ending && state->load() != static_cast<std::uint8_t>(Settle::done)) (void)host::links()->close_launch();
      SETTLE_THREADS.fetch_sub(1);
    }).detach();
  } catch (const std::system_error&) {
    SETTLE_THREADS.fetch_sub(1);
  }
}

bool fit_home(shell::App& app, bool card) {
  const double before = home_height();
  CARD.store(card);
  if (home_height() == before) return false;
  auto panel = app.window(kLabel);
  if (!panel || !panel->is_visible()) return false;
  return app.post([](shell::App& a) {
    if (auto w = a.window(kLabel)) glide(a, *w);
  });
}

void glide(shell::App& app, const shell::Window& window) {
  auto hang = where_it_hangs(app);
  if (app.reduce_motion() || !hang) {
    if (hang) panel::place(window, hang->frame);
    return;
  }
  if (!app.is_main_thread()) return;
  const panel::PanelFrame& f = hang->frame;
  (void)window.glide(shell::Frame{{f.x, f.y}, {f.width, f.height}}, 0.2);
}

void choose_target(const shell::App& app, capture::target::Kind kind) {
  app.emit_to(kLabel, "home://choose-target", base::json::Value(std::string(capture::target::code(kind))));
  (void)app.post([](shell::App& a) { open(a); });
}

void say_start_refused(const shell::App& app, const rec::StartOutcome& outcome) {
  if (std::holds_alternative<rec::Started>(outcome)) return;
  app.emit_to(kLabel, "home://start-answered", base::json::to_value(outcome));
  (void)app.post([](shell::App& a) { open(a); });
}

void register_commands(commands::Bodies& b) {
  using commands::arg;
  using commands::Call;
  using commands::reads;
  using commands::Result;
  b.add("hide_home", [](Call& c) -> Result {
    hide(c.app);
    return base::json::Value(nullptr);
  });
  b.add("fit_home", reads(arg<bool>("card")),
        [](Call& c, bool card) -> Result { return base::json::Value(fit_home(c.app, card)); });
}

int settle_threads_for_tests() { return SETTLE_THREADS.load(); }

void reset_for_tests() {
  CARD.store(false);
  OPENED_AT.store(0);
  CLOSED_AT.store(0);
  TAKEN_BACK.store(false);
}

}  // namespace recorder_core::home
