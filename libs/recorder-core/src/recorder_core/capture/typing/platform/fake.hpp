#pragma once
// An in-memory observer: tests fire focus and value changes, which the watcher's next slice
// delivers in order; slices without any wait on the clock for their length. As on a real bus,
// what is fired while no observer is attached reaches no one.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "recorder_core/capture/typing/platform.hpp"

namespace recorder_core::capture::typing::platform {

class FakeObservers : public Observers {
 public:
  explicit FakeObservers(base::clock::Clock& clock = base::clock::system()) : clock_(clock) {}
  std::unique_ptr<Observer> make() override;

  void fire_focus(const Ax& element) { fire(element, std::string(kFocusChanged)); }
  void fire_value(const Ax& element) { fire(element, std::string(kValueChanged)); }
  // Any notification name; the next slice delivers everything fired so far while attached.
  void fire(const Ax& element, std::string name);
  // Attaching to this process fails, until it is accepted again.
  void refuse(std::int32_t pid);
  void accept(std::int32_t pid);
  // The pid attached to now, if any.
  std::optional<std::int32_t> attached() const;
  // Every pid attached to, in order.
  std::vector<std::int32_t> attaches() const;
  // Every pid an attach was asked for, refused or not, in order.
  std::vector<std::int32_t> asked() const;
  // Blocks until everything fired was delivered.
  void wait_delivered();

 private:
  class Fake;
  base::clock::Clock& clock_;
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<std::pair<Ax, std::string>> pending_;
  std::set<std::int32_t> refused_;
  std::optional<std::int32_t> attached_;
  std::vector<std::int32_t> attaches_;
  std::vector<std::int32_t> asked_;
  int delivering_ = 0;
};

}  // namespace recorder_core::capture::typing::platform
