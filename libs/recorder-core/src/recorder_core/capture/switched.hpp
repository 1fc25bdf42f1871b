#pragma once
// The switch watcher: a click on a checkbox or switch is read again one second after the press,
// and a state that changed is told to the session, which words the step as turning it on or off.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "base/clock.hpp"
#include "base/seam.hpp"
#include "base/served.hpp"
#include "base/threads.hpp"
#include "recorder_core/capture/element.hpp"
#include "shell/app.hpp"

namespace recorder_core::capture::switched {

// How long after the press the control is read again.
inline constexpr std::uint64_t kAfterMs = 1000;
inline constexpr std::size_t kWaiting = 8;

// One press handed to the watcher thread.
struct Pressed {
  shell::App app;
  double x = 0;
  double y = 0;
  std::uint64_t pressed_at = 0;  // ms since the epoch
  std::int32_t pid = 0;
  bool on = false;  // the state at the press
  // When to read, on the monotonic clock: a wall clock stepped back or forward moves nothing.
  base::clock::Instant due;
};

// What the watcher calls outside capture, replaced by tests.
struct Services {
  // The on/off state at the point now; none when unknown.
  std::function<std::optional<bool>(std::int32_t pid, double x, double y)> state_at;
  std::function<void(const shell::App&, std::uint64_t since, element::SwitchState, double x, double y)>
      switch_seen;
};
base::Seam<Services>& services_seam();
// The clock the watcher's waits run on.
base::Seam<base::clock::Clock>& clock_seam();

// The instant a press is due to be read: the press time plus one second as it stands against
// the wall clock now, at once when that has passed, never more than a second away.
base::clock::Instant due_for(const base::clock::Clock& clock, std::uint64_t pressed_at);

// A recorded click on a control that was on or off at the press; any thread, never waits. With
// eight presses waiting the press is dropped.
void watch(const shell::App& app, std::int32_t pid, std::uint64_t pressed_at, bool on, double x, double y);
// The thread's loop: each press in turn, read when due, until the channel closes.
void serve(base::threads::Channel<Pressed>& from);

namespace worker {
// The watcher's queue; its first use starts the thread "switch-watch".
inline base::threads::Served<Pressed> WORKER{kWaiting, "switch-watch", serve};
}  // namespace worker

}  // namespace recorder_core::capture::switched
