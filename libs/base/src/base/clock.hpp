#pragma once
// Every timer, deadline and sleep takes a Clock, so tests run on virtual time.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace base::clock {

using Duration = std::chrono::nanoseconds;
using Instant = std::chrono::steady_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Instant now() const = 0;
  // Wall time in milliseconds since the Unix epoch.
  virtual std::int64_t wall_ms() const = 0;
  virtual void sleep_until(Instant when) = 0;
  void sleep_for(Duration d) { sleep_until(now() + d); }
  // Waits on `cv` (with `lock` held, as std::condition_variable_any::wait) until notified or
  // the clock reaches `deadline`; answers false when the deadline has passed. Spurious wakes
  // are allowed: callers check their condition again.
  virtual bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv,
                          Instant deadline) = 0;
};

// The real clocks: steady time and the system's wall time.
Clock& system();
// The same, as a seam's default: shared, never owned.
std::shared_ptr<Clock> shared_system();

// Time that moves only when a test says so. `advance` wakes every sleeper and waiter whose
// deadline it reaches; wall time moves with it. Starts at wall time 0 unless given one.
class VirtualClock : public Clock {
 public:
  VirtualClock();
  explicit VirtualClock(std::int64_t wall_ms);
  ~VirtualClock() override;
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;
  Instant now() const override;
  std::int64_t wall_ms() const override;
  void sleep_until(Instant when) override;
  bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv,
                  Instant deadline) override;

  void advance(Duration d);
  void set_wall_ms(std::int64_t wall_ms);
  // Blocks the test until at least `n` threads are asleep or waiting on this clock.
  void wait_for_sleepers(std::size_t n);
  std::size_t sleepers() const;

 private:
  struct State;
  State* state_;
};

// An instant plus a duration, polled in slices.
struct Deadline {
  Instant at;
  static Deadline after(const Clock& c, Duration d) { return {c.now() + d}; }
  bool passed(const Clock& c) const { return c.now() >= at; }
  Duration left(const Clock& c) const {
    auto l = at - c.now();
    return l < Duration::zero() ? Duration::zero() : std::chrono::duration_cast<Duration>(l);
  }
};

}  // namespace base::clock
