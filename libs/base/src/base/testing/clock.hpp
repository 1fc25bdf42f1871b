#pragma once
// Test-only clock: virtual time that moves on by itself whenever the code under test sleeps, so
// a wait runs through at once on the test's own thread; each sleep can run a step of the test.
// Header-only, so no library links it.
#include <condition_variable>
#include <functional>
#include <mutex>

#include "base/clock.hpp"

namespace base::clock {

class SleepThroughClock final : public Clock {
 public:
  Instant now() const override { return time_.now(); }
  std::int64_t wall_ms() const override { return time_.wall_ms(); }
  void sleep_until(Instant when) override {
    if (when > time_.now()) time_.advance(when - time_.now());
    ++sleeps_;
    if (on_sleep) on_sleep(sleeps_);
  }
  bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv,
                  Instant deadline) override {
    return time_.wait_until(lock, cv, deadline);
  }

  std::function<void(int sleeps)> on_sleep;
  int sleeps() const { return sleeps_; }
  // Time the test itself lets pass.
  void advance(Duration d) { time_.advance(d); }

 private:
  VirtualClock time_;
  int sleeps_ = 0;
};

}  // namespace base::clock
