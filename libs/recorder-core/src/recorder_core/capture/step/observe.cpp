#include "recorder_core/capture/step/observe.hpp"

#include <cmath>
#include <system_error>
#include <thread>
#include <utility>

#include "recorder_core/capture/never.hpp"
#include "recorder_core/capture/outcome.hpp"
#include "recorder_core/capture/step_check.hpp"
#include "recorder_core/capture/typing.hpp"
#include "recorder_core/capture/unblurred.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/session/recording/feedback.hpp"
#include "recorder_core/tray.hpp"

namespace recorder_core::capture::step {

namespace rec = session::recording;
using target::press::Stack;

base::Seam<Observing>& observing_seam() {
  static base::Seam<Observing> seam([] {
    auto o = std::make_shared<Observing>();
    o->stack = Stack::now;
    o->takes = target::press::takes;
    o->excludes_press = never::excludes_press;
    o->excludes = never::excludes;
    o->draws_for_another = target::platform::draws_for_another;
    o->press_host_if = [](std::int32_t pid, bool draws, double x, double y) {
      return target::press_host_if(pid, draws, x, y);
    };
    o->regular_in_front = target::platform::regular_in_front;
    o->on_screen = windows::on_screen;
    o->begin_outcome = outcome::begin;
    o->carry_on_outcome = outcome::carry_on;
    o->end_outcome = [] { outcome::LIVE.end(); };
    o->close_burst = [](const std::function<bool(std::optional<TypedBurst>)>& press) {
      return typing::on_click(press);
    };
    o->close_burst_ignored = [](const shell::App& app) { typing::on_click(app); };
    o->drag_ended = rec::drag_ended;
    o->drop_place = [](const element::Read& read) -> std::optional<std::string> {
      if (!read.found) return std::nullopt;  // nothing read, or a window of this program
      return title::drop_place(read.found->subject, unblurred::IN_FORCE.load());
    };
    return o;
  });
  return seam;
}

namespace {

bool contains(const frame::DisplayBounds& b, double x, double y) {
  return x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height;
}

Rect rect_of(const frame::DisplayBounds& b) { return Rect{b.x, b.y, b.width, b.height}; }

void noted_press() {
  step_check::LAST_PRESS_MS.store(now_ms());
  step_check::PRESSES.fetch_add(1);
  (void)clicks();  // starts the worker
}

void ignore(const Observing& o, const shell::App& app) {
  o.close_burst_ignored(app);
  if (rec::PHASE.load() != rec::Phase::idle) rec::IGNORED_CLICKS.fetch_add(1);
}

// While the worker waits for Screen Recording only a few gestures are let in; false: dropped.
bool held_for_permission(const Observing& o, const shell::App& app, bool closes_burst) {
  if (!ASKING.load()) return true;
  if (HELD.fetch_add(1) < kMostHeld) return true;
  HELD.fetch_sub(1);
  if (closes_burst) o.close_burst_ignored(app);
  services_seam().get()->report_dropped(app, rec::DropReason::notAllowed, 1);
  return false;
}

// The target window's bounds at the press, and whether the press hit it.
struct Aim {
  std::optional<Rect> window;
  bool on_target = true;
};
Aim aim_of(const std::optional<Stack>& stack, double x, double y) {
  if (!stack) return {};
  const auto* window = std::get_if<target::Resolved::Window>(&stack->target.value);
  if (window == nullptr) return {};
  Aim aim;
  for (const windows::Listed& w : stack->windows) {
    if (w.number != window->number) continue;
    aim.window = rect_of(w.bounds);
    break;
  }
  const auto front = target::press::frontmost_at(stack->windows, window->pid, x, y);
  aim.on_target = front && front->number == window->number;
  return aim;
}

bool offered(Pressed pressed) {
  return clicks()->try_send(Job{std::make_unique<Pressed>(std::move(pressed))}).has_value();
}


}  // namespace

std::optional<windows::Listed> window_under(const std::vector<windows::Listed>& windows,
                                            std::optional<std::int32_t> pid, double x, double y) {
  for (const windows::Listed& w : windows)
    if (w.layer == 0 && (!pid || w.pid == *pid) && contains(w.bounds, x, y)) return w;
  return std::nullopt;
}

bool was_moved(const windows::Listed& held, const std::vector<windows::Listed>& now) {
  for (const windows::Listed& w : now) {
    if (w.number != held.number) continue;
    const auto& a = held.bounds;
    const auto& b = w.bounds;
    const bool same_size = std::abs(b.width - a.width) < 2 && std::abs(b.height - a.height) < 2;
    return same_size && (std::abs(b.x - a.x) >= 2 || std::abs(b.y - a.y) >= 2);
  }
  return false;
}

void observe_click(const shell::App& app, const tap::Click& click, std::optional<std::int32_t> pid) {
  Trace trace;
  trace.tapped = Trace::now();
  // The host, the filters, the press scope and the outcome watch all judge one listing.
  const windows::platform::SharedListing listing;
  const auto o = observing_seam().get();
  noted_press();
  {
    std::lock_guard lock(LAST_PRESS.mutex);
    LAST_PRESS.held.reset();
  }
  const std::uint64_t pressed_at = now_ms();
  if (click.clicks <= 1) {
    o->end_outcome();
  } else {
    o->carry_on_outcome();
  }

  const std::uint64_t menu_until = tray::MENU_CLICK_UNTIL.exchange(0);
  if (tray::MENU_OPEN.load() || (menu_until != 0 && now_ms() < menu_until)) {
    ignore(*o, app);
    return;
  }

  const double x = click.x;
  const double y = click.y;
  if (pid) *pid = o->press_host_if(*pid, o->draws_for_another(*pid), x, y);
  const std::optional<Stack> stack = o->stack();
  if (!o->takes(stack, pid.has_value(), pid.value_or(0), x, y) || o->excludes_press(pid, x, y)) {
    ignore(*o, app);
    return;
  }
  if (!held_for_permission(*o, app, true)) return;
  trace.judged = Trace::now();

  const std::uint64_t g = generation();
  const std::vector<windows::Listed> listed = stack ? stack->windows : o->on_screen();
  auto read = read_soon(pid, g, x, y, listed);
  const std::int32_t keyboard = typing::KEYBOARD.load();
  Walk walk = ask_walk(press_walker(),
                       secure::AtPress{keyboard > 0 ? std::optional(keyboard) : std::nullopt, pid, x, y}, g);
  const Aim aim = aim_of(stack, x, y);

  const bool taken = o->close_burst([&](std::optional<TypedBurst> burst) {
    trace.offered = Trace::now();
    return offered(Pressed{aim.window, app, std::move(burst), std::move(read), std::move(walk), pid, click,
                           std::nullopt, g, aim.on_target, trace});
  });
  if (!taken) {
    services_seam().get()->report_dropped(app, rec::DropReason::behind, 1);
    return;
  }

  if (click.clicks <= 1 && pid) o->begin_outcome(app, pressed_at, *pid, listed, x, y);
  if (click.right) return;
  HeldPress held{window_under(listed, pid, x, y), x, y, g};
  std::lock_guard lock(LAST_PRESS.mutex);
  LAST_PRESS.held = std::move(held);
}

void observe_chord(const shell::App& app, const title::Chord& chord, std::optional<std::int32_t> pid, double x,
                   double y) {
  const auto o = observing_seam().get();
  if (pid && o->draws_for_another(*pid)) {
    if (auto front = o->regular_in_front()) pid = front;
  }
  noted_press();
  o->end_outcome();
  // Taken before the filters below, which judge the chord against it.
  const std::optional<Stack> stack = o->stack();
  if (pid && *pid == windows::own_pid()) return;
  if (!o->takes(stack, pid.has_value(), pid.value_or(0), x, y)) return;
  if (pid && o->excludes(*pid)) return;
  if (!held_for_permission(*o, app, true)) return;

  const std::uint64_t g = generation();
  const std::int32_t keyboard = typing::KEYBOARD.load();
  Walk walk = ask_walk(press_walker(),
                       secure::AtPress{keyboard > 0 ? std::optional(keyboard) : std::nullopt, pid, x, y}, g);
  const std::optional<Rect> window = aim_of(stack, x, y).window;
  // Not a button press: the pointer's place, with the modifiers the chord was pressed with.
  const auto& [ctrl, alt, shift, cmd] = chord.held;
  const tap::Click at{x, y, tap::ModifierKeys{ctrl, alt, shift, cmd}, 1, false};
  const bool taken = o->close_burst([&](std::optional<TypedBurst> burst) {
    return offered(
        Pressed{window, app, std::move(burst), std::nullopt, std::move(walk), pid, at, chord, g, false});
  });
  if (!taken) services_seam().get()->report_dropped(app, rec::DropReason::behind, 1);
}

void observe_release(const shell::App& app, double x, double y) {
  std::optional<HeldPress> held;
  {
    std::lock_guard lock(LAST_PRESS.mutex);
    held = std::exchange(LAST_PRESS.held, std::nullopt);
  }
  if (!held) return;
  const double distance = std::hypot(x - held->x, y - held->y);
  if (std::isnan(distance) || distance < kDragDistance) return;

  const auto o = observing_seam().get();
  o->end_outcome();
  const std::optional<Stack> stack = o->stack();
  std::optional<ReplyReceiver<element::Read>> read;
  if (o->takes(stack, false, 0, x, y) && !o->excludes_press(std::nullopt, x, y))
    read = read_soon(std::nullopt, held->generation, x, y);

  try {
    std::thread([o, app, held = std::move(*held), read = std::move(read)] {
      const bool moved = held.under && was_moved(*held.under, o->on_screen());
      std::optional<std::string> place;
      if (read) {
        auto& clock = *clock_seam().get();
        if (auto reading = (*read)->recv_until(clock, clock.now() + kDragReadWait)) place = o->drop_place(*reading);
      }
      o->drag_ended(app, std::move(place), moved, held.x, held.y);
    }).detach();
  } catch (const std::system_error&) {
    // No thread: the click stays a click.
  }
}

void observe_typing(const shell::App& app, TypedBurst burst) {
  const auto o = observing_seam().get();
  if (!held_for_permission(*o, app, false)) return;
  const std::uint64_t g = generation();
  (void)clicks()->try_send(Job{TypingJob{std::move(burst), app, g}});
}

}  // namespace recorder_core::capture::step
