#pragma once
// A run's watch on the typing in a step's app: the app's focused element changing its value,
// or the focus moving to another element, heard through the accessibility observer on the
// "guided-run-typing" thread and told to the run driver. It never reads what was typed.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "base/clock.hpp"
#include "base/threads.hpp"

namespace recorder_core::journey::typing {

// One notice to the driver.
enum class Noticed : std::uint8_t { Typed = 0, FocusMoved = 1 };
using Notices = std::shared_ptr<base::threads::Channel<Noticed>>;

// The driver's handle on one run's watch; dropping it stops and joins the thread.
class Watch {
 public:
  struct Shared {
    std::atomic<bool> stop{false};
    std::atomic<std::int32_t> pid{0};
    // A rest ends as soon as stop is set.
    std::mutex mutex;
    std::condition_variable_any stopped;
  };
  Watch(std::shared_ptr<Shared> shared, std::jthread thread);
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  // The app to observe from the next pass on; 0 for none.
  void observe(std::int32_t pid) { shared_->pid.store(pid); }

 private:
  std::shared_ptr<Shared> shared_;
  std::jthread thread_;
};

// How long one pass of the watch listens, or rests with nothing to listen to, at most.
inline constexpr base::clock::Duration kPass = std::chrono::milliseconds(100);

// Starts the watch, sending without waiting into `notices` (a full channel drops the notice);
// none when its thread cannot start, and the run goes on without typing notices.
std::unique_ptr<Watch> open(Notices notices);

}  // namespace recorder_core::journey::typing
