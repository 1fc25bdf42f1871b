#pragma once
// What the accessibility tests share: the started desktop, skipped when its bus cannot start,
// and a log of the method calls the desk sends to applications.
#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <mutex>
#include <vector>

#include "atspi_world.hpp"
#include "recorder_core/capture/element/reading.hpp"

namespace recorder_core::capture::element::platform::testing {

class OnAtspiDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    world = World::get();
    if (!world->skip_reason.empty()) GTEST_SKIP() << world->skip_reason;
    ASSERT_EQ(world->failure, "");
  }
  World* world = nullptr;
};

// On a loaded machine the test window may be too slow to answer within the messaging time-out:
// a read that timed out is made again (a wrong answer is never read again).
inline std::expected<Ax, Failure> hit_in_time(AtspiDesk& desk, double x, double y) {
  std::expected<Ax, Failure> hit = std::unexpected(Failure::timed_out);
  eventually([&] {
    hit = desk.hit(x, y);
    return hit.has_value() || hit.error() != Failure::timed_out;
  });
  return hit;
}
inline Read read_in_time(std::int32_t pid, double x, double y) {
  Read read;
  eventually([&] {
    read = element_at(pid, x, y);
    return !read.timed_out;
  });
  return read;
}

// Every call the desk sends while this lives.
class SentLog {
 public:
  explicit SentLog(AtspiDesk& desk) : desk_(desk) {
    desk_.on_send([this](const Sent& s) {
      std::lock_guard lock(mutex_);
      sent_.push_back(s);
    });
  }
  ~SentLog() { desk_.on_send(nullptr); }
  SentLog(const SentLog&) = delete;
  SentLog& operator=(const SentLog&) = delete;
  std::vector<Sent> all() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }

 private:
  AtspiDesk& desk_;
  mutable std::mutex mutex_;
  std::vector<Sent> sent_;
};

}  // namespace recorder_core::capture::element::platform::testing
