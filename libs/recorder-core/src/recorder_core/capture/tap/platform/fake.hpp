#pragma once
// An in-memory event tap: tests push events, which the tap thread's next slice hands to the
// callback; the fake can refuse masks, fail to set up, or run dry.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <vector>

#include "recorder_core/capture/tap/platform.hpp"

namespace recorder_core::capture::tap::platform {

class FakeTapPlatform : public TapPlatform {
 public:
  std::expected<std::unique_ptr<Tap>, CreateError> create(std::uint64_t mask,
                                                         std::function<void(const Event&)> callback) override;

  // The next slice hands these events to the callback, all in one go.
  void push(std::vector<Event> events);
  // The next slice reports that the run loop has no sources left.
  void run_dry();
  void refuse(std::uint64_t mask);
  void fail_set_up(bool fail);
  // The masks asked for, in order, refused ones included.
  std::vector<std::uint64_t> masks() const;
  // Taps created and not yet dropped.
  int open_taps() const;
  // Blocks until every pushed event was handed to a callback.
  void wait_delivered();

 private:
  class FakeTap;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<Event>> pending_;
  bool dry_ = false;
  bool fail_set_up_ = false;
  std::set<std::uint64_t> refused_;
  std::vector<std::uint64_t> masks_;
  int open_ = 0;
  int delivering_ = 0;
};

}  // namespace recorder_core::capture::tap::platform
