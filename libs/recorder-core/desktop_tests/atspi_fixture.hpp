#pragma once
// What the accessibility tests share: the started desktop, skipped when its bus cannot start,
// and a log of the method calls the desk sends to applications.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "atspi_world.hpp"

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
