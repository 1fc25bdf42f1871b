#include "recorder_core/capture/switched.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "recorder_core/capture/element/reading.hpp"
#include "recorder_core/session/recording/feedback.hpp"

namespace recorder_core::capture::switched {

base::Seam<Services>& services_seam() {
  static base::Seam<Services> seam([] {
    auto s = std::make_shared<Services>();
    s->state_at = element::switch_state_at;
    s->switch_seen = session::recording::switch_seen;
    return s;
  });
  return seam;
}

base::Seam<base::clock::Clock>& clock_seam() {
  static base::Seam<base::clock::Clock> seam(base::clock::shared_system);
  return seam;
}

base::clock::Instant due_for(const base::clock::Clock& clock, std::uint64_t pressed_at) {
  const auto wall = static_cast<std::uint64_t>(std::max<std::int64_t>(clock.wall_ms(), 0));
  const std::uint64_t due = pressed_at > std::numeric_limits<std::uint64_t>::max() - kAfterMs
                                ? std::numeric_limits<std::uint64_t>::max()
                                : pressed_at + kAfterMs;
  const std::uint64_t wait = due > wall ? std::min(due - wall, kAfterMs) : 0;
  return clock.now() + std::chrono::milliseconds(wait);
}

void watch(const shell::App& app, std::int32_t pid, std::uint64_t pressed_at, bool on, double x, double y) {
  const auto due = due_for(*clock_seam().get(), pressed_at);
  (void)worker::WORKER.channel()->try_send(
      Pressed{.app = app, .x = x, .y = y, .pressed_at = pressed_at, .pid = pid, .on = on, .due = due});
}

void serve(base::threads::Channel<Pressed>& from) {
  while (auto pressed = from.recv()) {
    const auto clock = clock_seam().get();
    if (clock->now() < pressed->due) clock->sleep_until(pressed->due);
    const auto s = services_seam().get();
    const auto state = s->state_at(pressed->pid, pressed->x, pressed->y);
    if (!state || *state == pressed->on) continue;
    s->switch_seen(pressed->app, pressed->pressed_at,
                   *state ? element::SwitchState::on : element::SwitchState::off, pressed->x, pressed->y);
  }
}

}  // namespace recorder_core::capture::switched
