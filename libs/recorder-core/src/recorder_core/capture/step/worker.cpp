#include "recorder_core/capture/step/worker.hpp"

#include <limits>
#include <utility>
#include <variant>

#include "base/ids.hpp"
#include "recorder_core/capture/role.hpp"
#include "recorder_core/capture/target.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/tray.hpp"

namespace recorder_core::capture::step {

namespace rec = session::recording;
using Kind = frame::CaptureError::Kind;

bool inside(const Rect& r, double x, double y) {
  return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

namespace {

Shot failed(Kind kind) { return std::unexpected(frame::CaptureError{kind, {}}); }

frame::Hints hints_for(const Pressed& pressed, const std::vector<OwnSurface>& own) {
  frame::Hints hints;
  if (pressed.window) {
    const Rect& w = *pressed.window;
    hints.window_bounds = frame::DisplayBounds{w.x, w.y, w.width, w.height};
  }
  hints.own_windows = own_windows(own);
  return hints;
}

// The rectangle of the password field a closed burst typed into.
std::optional<Rect> typed_password(const std::optional<TypedBurst>& burst) {
  if (!burst || !typed_a_password(burst->field)) return std::nullopt;
  return burst->field.first_read->read.found->info.bounds;
}

}  // namespace

Shot wait_for_permission(const shell::App& app, std::uint64_t job_generation, Shot shot, const Services& s,
                         const std::function<Shot()>& grab_again) {
  HELD.store(0);
  if (!ASKING.exchange(true)) s.waiting_changed(app);
  auto& clock = *clock_seam().get();
  const auto start = clock.now();
  for (;;) {
    if (job_generation != generation() || rec::PHASE.load() != rec::Phase::recording) break;
    if (DRAINING.load()) {
      REFUSED.store(job_generation + 1);
      shot = failed(Kind::NotAllowed);
      break;
    }
    if (s.listing()) {
      shot = grab_again();
      break;
    }
    if (clock.now() - start < kPermissionWait) {
      clock.sleep_for(kPermissionPoll);
      continue;
    }
    REFUSED.store(job_generation + 1);
    s.close_elsewhere(app, rec::EndReason::captureNotAllowed);
    shot = failed(Kind::NotAllowed);
    break;
  }
  HELD.store(0);
  if (ASKING.exchange(false)) s.waiting_changed(app);
  return shot;
}

Shot shot_at(const shell::App& app, std::uint64_t job_generation, const Services& s,
             const std::function<frame::Hints()>& hints, const frame::Hints& first_hints, double x, double y) {
  if (REFUSED.load() == job_generation + 1) return failed(Kind::NotAllowed);
  Shot shot = s.grab_at(first_hints, x, y);
  if (!shot && (shot.error().kind == Kind::Refused || shot.error().kind == Kind::TimedOut))
    shot = wait_for_permission(app, job_generation, std::move(shot), s, [&] { return s.grab_at(hints(), x, y); });
  return shot;
}

bool typed_a_password(const typing::Field& field) {
  if (!field.first_read || !field.first_read->read.found) return false;
  const element::ElementInfo& info = field.first_read->read.found->info;
  return info.secure || role::of_ax(info.role) == role::Role::SecureTextField;
}

void admit_shot(Picture& picture, Shot shot) {
  if (shot) {
    if (auto budget = admit(shot->pixels.size())) {
      picture.budget = std::move(budget);
    } else {
      shot = failed(Kind::RedactionBehind);  // its pixels go with the old value
    }
  }
  picture.shot = std::move(shot);
}

namespace {

void press(std::unique_ptr<Pressed> pressed, const Services& s) {
  Trace& trace = pressed->trace;
  trace.taken = Trace::now();
  if (pressed->generation != generation()) return;
  const rec::Phase phase = rec::PHASE.load();
  if (phase != rec::Phase::recording) {
    if (phase != rec::Phase::idle) s.report_dropped(pressed->app, rec::DropReason::afterStop, 1);
    return;
  }
  const double x = pressed->click.x;
  const double y = pressed->click.y;
  const bool numbered = shot_leaves_windows_out();
  const std::vector<OwnSurface> own = own_ui(pressed->app, numbered);
  trace.own = Trace::now();
  for (const OwnSurface& surface : own) {
    if (!inside(surface.rect, x, y)) continue;
    if (pressed->burst) s.capture_typing(pressed->app, std::move(*pressed->burst), pressed->generation, nullptr);
    rec::IGNORED_CLICKS.fetch_add(1);
    return;
  }

  Picture picture;
  picture.generation = pressed->generation;
  if (auto field = typed_password(pressed->burst)) picture.passwords->rects.push_back(*field);

  Shot shot = shot_at(
      pressed->app, pressed->generation, s,
      [&] { return hints_for(*pressed, own_ui(pressed->app, shot_leaves_windows_out())); },
      hints_for(*pressed, own), x, y);
  trace.grabbed = Trace::now();

  picture.passwords->walks.push_back(std::move(pressed->walk));
  picture.passwords->walks.push_back(ask_walk(walker(), secure::FocusedApp{pressed->pid}, pressed->generation));
  admit_shot(picture, std::move(shot));

  picture.trace = trace;
  Keeping keeping{pressed->app, std::move(picture), {}, pressed->generation};
  if (pressed->burst) s.capture_typing(pressed->app, std::move(*pressed->burst), pressed->generation, &keeping);
  keeping.taken.emplace_back(std::make_unique<PressTaken>(
      PressTaken{std::move(pressed->read), base::ids::random_id(), pressed->pid, pressed->click, pressed->chord,
                 now_ms(), pressed->on_target, s.accessibility()}));
  keeping.picture.trace.handed = Trace::now();
  hand_on(std::move(keeping));
}

}  // namespace

std::optional<std::uint32_t> window_number(const shell::Window& window) {
  const auto number = window.native_window_number();
  if (!number || *number > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*number);
}

bool shot_leaves_windows_out() {
  const target::Resolved in_use = target::in_use();
  return std::holds_alternative<target::Resolved::AnyScreen>(in_use.value) ||
         std::holds_alternative<target::Resolved::OnDisplay>(in_use.value);
}

std::vector<OwnSurface> own_ui(const shell::App& app, bool numbered) {
  std::vector<OwnSurface> own;
  for (const shell::Window& window : app.windows()) {
    if (!window.is_visible() || window.is_minimized()) continue;
    const auto scale = window.scale_factor();
    const auto position = window.outer_position();
    const auto size = window.outer_size();
    if (!scale || !(*scale > 0) || !position || !size) continue;
    std::optional<std::uint32_t> number;
    if (numbered) {
      number = ask_main_thread<std::optional<std::uint32_t>>(
          app,
          [label = window.label()](shell::App& main) -> std::optional<std::uint32_t> {
            auto here = main.window(label);
            return here ? window_number(*here) : std::nullopt;
          },
          [] { return std::nullopt; });
    }
    own.push_back(OwnSurface{number, Rect{position->first / *scale, position->second / *scale,
                                          size->first / *scale, size->second / *scale}});
  }
  std::lock_guard lock(tray::ICON_RECT.mutex);
  if (tray::ICON_RECT.rect) own.push_back(OwnSurface{std::nullopt, *tray::ICON_RECT.rect});
  return own;
}

std::vector<std::uint32_t> own_windows(const std::vector<OwnSurface>& own) {
  std::vector<std::uint32_t> numbers;
  for (const OwnSurface& surface : own)
    if (surface.window) numbers.push_back(*surface.window);
  return numbers;
}

std::optional<Budget> admit(std::uint64_t bytes) {
  std::uint64_t waiting = WAITING.load();
  for (;;) {
    const bool overflows = waiting > std::numeric_limits<std::uint64_t>::max() - bytes;
    if (overflows || (waiting != 0 && waiting + bytes > kWaitingBudget)) return std::nullopt;
    if (WAITING.compare_exchange_weak(waiting, waiting + bytes)) return Budget(bytes);
  }
}

void work(Job job) {
  const auto s = services_seam().get();
  if (auto* pressed = std::get_if<std::unique_ptr<Pressed>>(&job)) {
    press(std::move(*pressed), *s);
  } else if (auto* typing = std::get_if<TypingJob>(&job)) {
    s->capture_typing(typing->app, std::move(typing->burst), typing->generation, nullptr);
  }
}

}  // namespace recorder_core::capture::step
