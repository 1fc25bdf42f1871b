#include "base/clock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace base::clock {
namespace {

using namespace std::chrono_literals;

TEST(SystemClock, MovesForwardAndWaitsPastDeadline) {
  Clock& c = system();
  Instant a = c.now();
  c.sleep_for(1ms);
  EXPECT_GE(c.now() - a, 1ms);
  EXPECT_GT(c.wall_ms(), 1'600'000'000'000);  // after 2020

  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  EXPECT_FALSE(c.wait_until(lock, cv, c.now() + 1ms));
  EXPECT_TRUE(lock.owns_lock());
}

TEST(VirtualClock, TimeMovesOnlyOnAdvance) {
  VirtualClock c(1'000);
  Instant start = c.now();
  EXPECT_EQ(c.now(), start);
  c.advance(1500ms);
  EXPECT_EQ(c.now() - start, 1500ms);
  EXPECT_EQ(c.wall_ms(), 2'500);
  c.set_wall_ms(7);
  c.advance(3ms);
  EXPECT_EQ(c.wall_ms(), 10);
}

TEST(VirtualClock, SleeperWakesWhenDeadlineReachedNotBefore) {
  VirtualClock c;
  std::atomic<bool> woke{false};
  std::jthread sleeper([&] {
    c.sleep_for(10s);
    woke = true;
  });
  c.wait_for_sleepers(1);
  c.advance(9s);
  // The sleeper is still registered: it has not left its sleep.
  c.wait_for_sleepers(1);
  EXPECT_FALSE(woke);
  c.advance(1s);
  sleeper.join();
  EXPECT_TRUE(woke);
  EXPECT_EQ(c.sleepers(), 0u);
}

TEST(VirtualClock, SleepInThePastReturnsAtOnce) {
  VirtualClock c;
  c.sleep_until(c.now() - 1s);
  c.sleep_for(0s);
  EXPECT_EQ(c.sleepers(), 0u);
}

TEST(VirtualClock, WaiterTimesOutOnlyWhenAdvancedPastDeadline) {
  VirtualClock c;
  std::mutex m;
  std::condition_variable_any cv;
  std::atomic<int> answer{-1};
  Instant deadline = c.now() + 5s;
  std::jthread waiter([&] {
    std::unique_lock lock(m);
    // Nobody notifies: the only way out is the deadline.
    while (c.now() < deadline && c.wait_until(lock, cv, deadline)) {
    }
    answer = lock.owns_lock() ? 0 : 1;
  });
  c.wait_for_sleepers(1);
  c.advance(4s);
  c.wait_for_sleepers(1);
  EXPECT_EQ(answer, -1);
  c.advance(1s);
  waiter.join();
  EXPECT_EQ(answer, 0);  // timed out, lock held again
}

TEST(VirtualClock, WaiterWokenByNotifyBeforeDeadline) {
  VirtualClock c;
  std::mutex m;
  std::condition_variable_any cv;
  bool ready = false;
  bool in_time = false;
  std::jthread waiter([&] {
    std::unique_lock lock(m);
    while (!ready) {
      in_time = c.wait_until(lock, cv, c.now() + 1h);
      if (!in_time) break;
    }
  });
  c.wait_for_sleepers(1);
  {
    std::lock_guard lock(m);
    ready = true;
  }
  cv.notify_all();
  waiter.join();
  EXPECT_TRUE(in_time);
}

TEST(VirtualClock, OneAdvanceWakesManySleepersAndWaiters) {
  VirtualClock c;
  std::mutex m;
  std::condition_variable_any cv;
  std::atomic<int> done{0};
  std::vector<std::jthread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      if (i % 2 == 0) {
        c.sleep_for(std::chrono::seconds(i + 1));
      } else {
        std::unique_lock lock(m);
        Instant deadline = c.now() + std::chrono::seconds(i + 1);
        while (c.wait_until(lock, cv, deadline)) {
        }
      }
      ++done;
    });
  }
  c.wait_for_sleepers(4);
  c.advance(10s);
  for (auto& t : threads) t.join();
  EXPECT_EQ(done, 4);
}

TEST(Deadline, PassedAndLeft) {
  VirtualClock c;
  Deadline d = Deadline::after(c, 3s);
  EXPECT_FALSE(d.passed(c));
  EXPECT_EQ(d.left(c), 3s);
  c.advance(2s);
  EXPECT_EQ(d.left(c), 1s);
  c.advance(2s);
  EXPECT_TRUE(d.passed(c));
  EXPECT_EQ(d.left(c), Duration::zero());
}

}  // namespace
}  // namespace base::clock
