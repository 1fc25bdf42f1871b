#include "base/threads.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <latch>
#include <memory>
#include <vector>

namespace base::threads {
namespace {

using namespace std::chrono_literals;

TEST(SystemName, CutsToFifteenBytesOnCharacterBoundary) {
  struct Case {
    const char* meaning;
    std::string name;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"short name kept", "capture", "capture"},
      {"exactly fifteen bytes kept", "abcdefghijklmno", "abcdefghijklmno"},
      {"ASCII cut at fifteen", "screenshot-writer", "screenshot-writ"},
      {"two-byte character across the cut dropped", "abcdefghijklmn\xC3\xA9x", "abcdefghijklmn"},
      {"two-byte character ending at fifteen kept", "abcdefghijklm\xC3\xA9x", "abcdefghijklm\xC3\xA9"},
      {"three-byte character split after one byte", "abcdefghijklmn\xE2\x82\xAC", "abcdefghijklmn"},
      {"three-byte character split after two bytes", "abcdefghijklm\xE2\x82\xAC", "abcdefghijklm"},
      {"four-byte character split", "abcdefghijkl\xF0\x9F\x98\x80", "abcdefghijkl"},
      {"all three-byte characters",
       "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC",
       "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    std::string got = system_name(c.name);
    EXPECT_EQ(got, c.expected) << c.meaning;
    EXPECT_LE(got.size(), 15u) << c.meaning;
  }
}

TEST(Spawn, ThreadCarriesFullAndSystemName) {
  std::string full;
  char sys[32] = {};
  std::jthread t = spawn("recorder-screenshots", [&](std::stop_token) {
    full = std::string(current_name());
    pthread_getname_np(pthread_self(), sys, sizeof sys);
  });
  t.join();
  EXPECT_EQ(full, "recorder-screenshots");
  EXPECT_STREQ(sys, "recorder-screen");
  EXPECT_EQ(current_name(), "");
}

TEST(Spawn, StopTokenReachesBody) {
  std::latch started(1);
  bool stopped = false;
  {
    std::jthread t = spawn("stopper", [&](std::stop_token st) {
      started.count_down();
      std::mutex m;
      std::condition_variable_any cv;
      std::unique_lock lock(m);
      cv.wait(lock, st, [] { return false; });
      stopped = st.stop_requested();
    });
    started.wait();
  }  // the jthread asks to stop and joins
  EXPECT_TRUE(stopped);
}

TEST(Channel, TrySendCountsDropsWhenFull) {
  Channel<int> ch(2);
  EXPECT_TRUE(ch.try_send(1));
  EXPECT_TRUE(ch.try_send(2));
  auto refused = ch.try_send(3);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), SendError::full);
  EXPECT_FALSE(ch.try_send(4));
  EXPECT_EQ(ch.dropped(), 2u);
  EXPECT_EQ(ch.size(), 2u);
  EXPECT_EQ(ch.try_recv(), 1);
  EXPECT_TRUE(ch.try_send(5));
  EXPECT_EQ(ch.try_recv(), 2);
  EXPECT_EQ(ch.try_recv(), 5);
  EXPECT_EQ(ch.try_recv(), std::nullopt);
}

TEST(Channel, ClosedRefusesSendsWithoutCountingDrops) {
  Channel<int> ch(1);
  ASSERT_TRUE(ch.send(1));
  ch.close();
  EXPECT_TRUE(ch.closed());
  EXPECT_FALSE(ch.send(2));
  auto refused = ch.try_send(3);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), SendError::closed);
  EXPECT_EQ(ch.dropped(), 0u);
  // What was sent before close is still received, then none.
  EXPECT_EQ(ch.recv(), 1);
  EXPECT_EQ(ch.recv(), std::nullopt);
}

TEST(Channel, CarriesMoveOnlyValuesInOrder) {
  Channel<std::unique_ptr<int>> ch(4);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(ch.send(std::make_unique<int>(i)));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(*ch.recv().value(), i);
}

TEST(Channel, CloseWakesBlockedReceiversAndSenders) {
  clock::VirtualClock vc;
  Channel<int> empty(1);
  Channel<int> full(1);
  ASSERT_TRUE(full.send(0));
  std::latch started(3);
  std::optional<int> got_recv{-1}, got_until{-1};
  bool sent = true;
  std::jthread receiver([&] {
    started.count_down();
    got_recv = empty.recv();
  });
  std::jthread timed_receiver([&] {
    started.count_down();
    got_until = empty.recv_until(vc, vc.now() + 1h);
  });
  std::jthread sender([&] {
    started.count_down();
    sent = full.send(1);
  });
  started.wait();
  vc.wait_for_sleepers(1);  // the timed receiver is waiting
  empty.close();
  full.close();
  receiver.join();
  timed_receiver.join();
  sender.join();
  EXPECT_EQ(got_recv, std::nullopt);
  EXPECT_EQ(got_until, std::nullopt);
  EXPECT_FALSE(sent);
}

TEST(Channel, BlockedSenderProceedsWhenRoomFrees) {
  Channel<int> ch(1);
  ASSERT_TRUE(ch.send(1));
  std::jthread sender([&] { EXPECT_TRUE(ch.send(2)); });
  EXPECT_EQ(ch.recv(), 1);
  EXPECT_EQ(ch.recv(), 2);
}

TEST(Channel, RecvUntilOnVirtualClock) {
  clock::VirtualClock vc;
  Channel<int> ch(4);

  // A value sent before the call is answered at once, whatever the deadline.
  ASSERT_TRUE(ch.send(7));
  EXPECT_EQ(ch.recv_until(vc, vc.now()), 7);

  // Empty: times out only once the clock passes the deadline.
  std::optional<int> got{-1};
  std::atomic<bool> returned{false};
  clock::Instant deadline = vc.now() + 10s;
  std::jthread receiver([&] {
    got = ch.recv_until(vc, deadline);
    returned = true;
  });
  vc.wait_for_sleepers(1);
  vc.advance(9s);
  vc.wait_for_sleepers(1);
  EXPECT_FALSE(returned);
  vc.advance(1s);
  receiver.join();
  EXPECT_EQ(got, std::nullopt);

  // A value sent while waiting wakes the receiver before its deadline.
  std::jthread waiting([&] { got = ch.recv_until(vc, vc.now() + 10s); });
  vc.wait_for_sleepers(1);
  ASSERT_TRUE(ch.send(8));
  waiting.join();
  EXPECT_EQ(got, 8);
}

TEST(Channel, ManyProducersManyConsumersLoseNothing) {
  Channel<int> ch(3);
  constexpr int kPerProducer = 200;
  std::atomic<long> sum{0};
  std::atomic<int> count{0};
  std::vector<std::jthread> consumers;
  for (int i = 0; i < 3; ++i) {
    consumers.emplace_back([&] {
      while (auto v = ch.recv()) {
        sum += *v;
        ++count;
      }
    });
  }
  {
    std::vector<std::jthread> producers;
    for (int p = 0; p < 3; ++p) {
      producers.emplace_back([&] {
        for (int i = 1; i <= kPerProducer; ++i) ASSERT_TRUE(ch.send(i));
      });
    }
  }
  ch.close();
  for (auto& c : consumers) c.join();
  EXPECT_EQ(count, 3 * kPerProducer);
  EXPECT_EQ(sum, 3L * kPerProducer * (kPerProducer + 1) / 2);
}

TEST(Reply, SetOnceThenTake) {
  Reply<std::string> r;
  EXPECT_EQ(r.take(), std::nullopt);
  EXPECT_FALSE(r.is_set());
  EXPECT_TRUE(r.set("first"));
  EXPECT_FALSE(r.set("second"));
  EXPECT_TRUE(r.is_set());
  EXPECT_EQ(r.take(), "first");
  EXPECT_EQ(r.take(), std::nullopt);
  EXPECT_FALSE(r.set("after take"));
}

TEST(Reply, WaitUntilOnVirtualClock) {
  clock::VirtualClock vc;
  Reply<int> timed_out;
  std::optional<int> got{-1};
  std::jthread waiter([&] { got = timed_out.wait_until(vc, vc.now() + 5s); });
  vc.wait_for_sleepers(1);
  vc.advance(5s);
  waiter.join();
  EXPECT_EQ(got, std::nullopt);

  Reply<int> answered;
  std::jthread waiter2([&] { got = answered.wait_until(vc, vc.now() + 5s); });
  vc.wait_for_sleepers(1);
  EXPECT_TRUE(answered.set(42));
  waiter2.join();
  EXPECT_EQ(got, 42);
  EXPECT_EQ(answered.take(), std::nullopt);
}

}  // namespace
}  // namespace base::threads
