#include "base/clock.hpp"

#include <thread>
#include <vector>

namespace base::clock {
namespace {

class SystemClock final : public Clock {
 public:
  Instant now() const override { return std::chrono::steady_clock::now(); }
  std::int64_t wall_ms() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  void sleep_until(Instant when) override { std::this_thread::sleep_until(when); }
  bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv,
                  Instant deadline) override {
    // A deadline of "never" would overflow the timed wait.
    if (deadline == Instant::max()) {
      cv.wait(lock);
      return true;
    }
    cv.wait_until(lock, deadline);
    return now() < deadline;
  }
};

}  // namespace

Clock& system() {
  // Never destroyed: detached threads may still sleep on it while the process exits.
  static SystemClock& clock = *new SystemClock;
  return clock;
}
std::shared_ptr<Clock> shared_system() { return std::shared_ptr<Clock>(std::shared_ptr<Clock>{}, &system()); }

struct VirtualClock::State {
  struct Waiter {
    std::condition_variable_any* cv;
    Instant deadline;
  };

  mutable std::mutex mutex;
  std::condition_variable moved;             // sleepers wait here
  std::condition_variable sleepers_changed;  // wait_for_sleepers waits here
  Instant now{std::chrono::hours(1)};
  Instant wall_base_at = now;
  std::int64_t wall_base_ms = 0;
  std::size_t sleepers = 0;
  std::vector<Waiter*> waiters;
};

namespace {

// Holds the caller's lock and the clock's lock together, so a condition_variable_any can
// release both at once when it blocks. Taking the clock's lock before the wait and notifying
// under it in `advance` means no wake-up falls between the deadline check and the wait.
struct BothLocks {
  std::unique_lock<std::mutex>& outer;
  std::mutex& inner;
  void lock() {
    outer.lock();
    inner.lock();
  }
  void unlock() {
    inner.unlock();
    outer.unlock();
  }
};

}  // namespace

VirtualClock::VirtualClock() : state_(new State) {}

VirtualClock::VirtualClock(std::int64_t wall_ms) : state_(new State) { state_->wall_base_ms = wall_ms; }

VirtualClock::~VirtualClock() { delete state_; }

Instant VirtualClock::now() const {
  std::lock_guard lock(state_->mutex);
  return state_->now;
}

std::int64_t VirtualClock::wall_ms() const {
  std::lock_guard lock(state_->mutex);
  auto since = std::chrono::duration_cast<std::chrono::milliseconds>(state_->now - state_->wall_base_at);
  return state_->wall_base_ms + since.count();
}

void VirtualClock::set_wall_ms(std::int64_t wall_ms) {
  std::lock_guard lock(state_->mutex);
  state_->wall_base_ms = wall_ms;
  state_->wall_base_at = state_->now;
}

void VirtualClock::sleep_until(Instant when) {
  std::unique_lock lock(state_->mutex);
  if (state_->now >= when) return;
  ++state_->sleepers;
  state_->sleepers_changed.notify_all();
  state_->moved.wait(lock, [&] { return state_->now >= when; });
  --state_->sleepers;
}

bool VirtualClock::wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv,
                              Instant deadline) {
  std::unique_lock inner(state_->mutex);
  if (state_->now >= deadline) return false;
  State::Waiter waiter{&cv, deadline};
  state_->waiters.push_back(&waiter);
  ++state_->sleepers;
  state_->sleepers_changed.notify_all();
  inner.release();  // BothLocks owns it from here
  BothLocks both{lock, state_->mutex};
  cv.wait(both);  // returns with both locks held again
  std::erase(state_->waiters, &waiter);
  --state_->sleepers;
  bool before = state_->now < deadline;
  state_->mutex.unlock();
  return before;
}

void VirtualClock::advance(Duration d) {
  std::lock_guard lock(state_->mutex);
  state_->now += d;
  state_->moved.notify_all();
  for (auto* w : state_->waiters) {
    if (w->deadline <= state_->now) w->cv->notify_all();
  }
}

void VirtualClock::wait_for_sleepers(std::size_t n) {
  std::unique_lock lock(state_->mutex);
  state_->sleepers_changed.wait(lock, [&] { return state_->sleepers >= n; });
}

std::size_t VirtualClock::sleepers() const {
  std::lock_guard lock(state_->mutex);
  return state_->sleepers;
}

}  // namespace base::clock
