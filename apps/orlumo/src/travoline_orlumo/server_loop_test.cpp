#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.hpp"
#include "travoline_orlumo/libraries.hpp"
#include "travoline_orlumo/server.hpp"
#include "travoline_orlumo/testing/server.hpp"

namespace travoline_orlumo::server {
namespace {

using namespace std::chrono_literals;

// Cycles counted as they end, and a gate that can hold the next one.
class Cycles {
 public:
  void run() {
    std::unique_lock lock(mutex_);
    ++started_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return open_; });
    if (during) during();
    ++ended_;
    cv_.notify_all();
  }
  void hold() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  // Bounded by real time only so a fault cannot hang the run; nothing is judged by it.
  bool started(std::size_t n) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, 10s, [&] { return started_ >= n; });
  }
  bool ended(std::size_t n) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, 10s, [&] { return ended_ >= n; });
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return ended_;
  }
  std::function<void()> during;

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::size_t started_ = 0, ended_ = 0;
  bool open_ = true;
};

// A permit left by an earlier test would start a cycle of its own.
void drain_wakes() {
  base::clock::VirtualClock clock;
  std::atomic<bool> no{false};
  (void)notify::NOTIFY().wait(clock, base::clock::Duration::zero(), no);
}

class SyncLoop : public testing::PairedTest {
 protected:
  std::shared_ptr<base::clock::VirtualClock> clock = std::make_shared<base::clock::VirtualClock>();
  Cycles cycles;

  void SetUp() override {
    PairedTest::SetUp();
    drain_wakes();
  }
  void TearDown() override {
    stop();
    PairedTest::TearDown();
  }
  void start_loop() {
    start_with(*app, clock, [this] { cycles.run(); });
  }
  // The loop is back in its wait.
  void settled() { clock->wait_for_sleepers(1); }
};

TEST_F(SyncLoop, TheFirstCycleRunsAtOnceThenEveryThirtySecondsFromACyclesEnd) {
  cycles.during = [this] { clock->advance(10s); };  // the first cycle takes 10 s
  start_loop();
  ASSERT_TRUE(cycles.ended(1));
  cycles.during = nullptr;
  settled();
  EXPECT_EQ(cycles.count(), 1u) << "no time passed since it began waiting";
  clock->advance(29s);
  settled();
  EXPECT_EQ(cycles.count(), 1u) << "39 s since start, 29 s since the cycle ended";
  clock->advance(1s);
  ASSERT_TRUE(cycles.ended(2));
  settled();
  clock->advance(30s);
  ASSERT_TRUE(cycles.ended(3));
}

TEST_F(SyncLoop, TenWakesDuringOneCycleMakeOneMore) {
  cycles.hold();
  start_loop();
  ASSERT_TRUE(cycles.started(1));
  for (int i = 0; i < 10; ++i) notify::NOTIFY().signal();
  cycles.open();
  ASSERT_TRUE(cycles.ended(2));
  settled();
  EXPECT_EQ(cycles.count(), 2u);
  notify::NOTIFY().signal();
  ASSERT_TRUE(cycles.ended(3)) << "a wake while waiting starts one at once";
}

TEST_F(SyncLoop, ExitStopsItAndWaitsAtMostTwoSecondsForACycle) {
  start_loop();
  ASSERT_TRUE(cycles.ended(1));
  settled();
  stop();
  notify::NOTIFY().signal();
  clock->advance(60s);
  EXPECT_EQ(cycles.count(), 1u) << "stopped";
  drain_wakes();

  // A cycle in flight that does not end: the clean-up gives up after 2 s.
  auto stuck = std::make_shared<Cycles>();
  stuck->hold();
  auto loop = std::make_unique<Loop>(clock, [stuck] { stuck->run(); });
  notify::NOTIFY().signal();
  ASSERT_TRUE(stuck->started(1));
  std::atomic<bool> returned{false};
  std::thread stopper([&] {
    loop->stop();
    returned = true;
  });
  clock->wait_for_sleepers(1);  // the clean-up waits on the clock
  clock->advance(1s);
  EXPECT_FALSE(returned.load());
  clock->advance(1s);
  stopper.join();
  EXPECT_TRUE(returned.load());
  stuck->open();  // the let-go thread ends its cycle and the loop
  ASSERT_TRUE(stuck->ended(1));
  loop.reset();
}

class OneCycle : public testing::PairedTest {};

TEST_F(OneCycle, GoesAsFarAsThePairingTheClientTheSwitchAndTheRootAllow) {
  struct Case {
    std::string meaning;
    bool paired;
    std::string address;
    std::optional<std::string> token;
    bool server_off;
    Reach reach;          // after two cycles, from "inStep"
    std::size_t events;   // "library://server" in the two
  };
  const std::string good = token();
  const std::vector<Case> cases = {
      {"no pairing: nothing", false, "10.0.0.2:7443", good, false, Reach::inStep, 0},
      {"no token: unpaired, said each cycle", true, "10.0.0.2:7443", std::nullopt, false, Reach::unpaired, 2},
      {"a token that is no device token", true, "10.0.0.2:7443", std::string(64, 'A'), false, Reach::unpaired, 2},
      {"an address that does not parse", true, "not an address!", good, false, Reach::unpaired, 2},
      {"the server library switched off: silent", true, "10.0.0.2:7443", good, true, Reach::inStep, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    std::filesystem::remove(state_file());
    ASSERT_TRUE(keys->remove("library-server"));
    if (c.paired) {
      ASSERT_TRUE(keep(*app, stored(c.address)));
    }
    if (c.token) keys->plant("library-server", *c.token);
    ASSERT_TRUE(libraries::set_on(*app, libraries::Library::server, !c.server_off));
    set_reach(Reach::inStep);
    const std::size_t before = heard("library://server"), before_library = heard("library://server", "library");
    run_once(*app);
    run_once(*app);
    EXPECT_EQ(reach(), c.reach);
    EXPECT_EQ(heard("library://server") - before, c.events);
    EXPECT_EQ(heard("library://server", "library") - before_library, c.events);
  }
}

}  // namespace
}  // namespace travoline_orlumo::server
