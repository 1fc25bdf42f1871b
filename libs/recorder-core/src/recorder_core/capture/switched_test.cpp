#include "recorder_core/capture/switched.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "shell/platform/headless.hpp"

namespace recorder_core::capture::switched {
namespace {

using namespace std::chrono_literals;
using element::SwitchState;

constexpr std::int64_t kWall = 1'700'000'000'000;

struct Told {
  std::uint64_t since = 0;
  SwitchState state = SwitchState::unknown;
  double x = 0;
  bool operator==(const Told&) const = default;
};

// The thread "switch-watch" itself, on a clock that moves only when the test says; the control
// under each press reads what `states` holds for its x (none: unknown).
struct Switches : ::testing::Test {
  base::clock::VirtualClock clock{kWall};
  base::Seam<base::clock::Clock>::Scoped scoped_clock = clock_seam().scoped(clock);
  std::mutex mutex;
  std::condition_variable changed;
  std::map<double, std::optional<bool>> states;
  std::vector<std::pair<double, base::clock::Instant>> reads;  // x, when
  std::vector<Told> told;
  std::shared_ptr<Services> services = std::make_shared<Services>(
      Services{.state_at =
                   [this](std::int32_t, double x, double) {
                     std::lock_guard lock(mutex);
                     reads.emplace_back(x, clock.now());
                     changed.notify_all();
                     return states[x];
                   },
               .switch_seen =
                   [this](const shell::App&, std::uint64_t since, SwitchState state, double x, double) {
                     std::lock_guard lock(mutex);
                     told.push_back({since, state, x});
                     changed.notify_all();
                   }});
  base::Seam<Services>::Scoped scoped_services = services_seam().scoped(services);
  shell::App app{shell::platform::Headless::make({})};
  base::clock::Instant start = clock.now();

  std::uint64_t wall() const { return static_cast<std::uint64_t>(clock.wall_ms()); }
  void press(double x, bool on, std::optional<bool> later, std::uint64_t at) {
    {
      std::lock_guard lock(mutex);
      states[x] = later;
    }
    watch(app, 7, at, on, x, 0);
  }
  // Waits for that many reads; a guard against a watcher that never reads, not a timing.
  void wait_reads(std::size_t n) {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return reads.size() >= n; })) << reads.size() << " reads";
  }
  // The last press reports on, so once it has, every press before it was served.
  void wait_told(std::size_t n) {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return told.size() >= n; })) << told.size() << " reports";
  }
  std::int64_t read_at_ms(std::size_t i) {
    std::lock_guard lock(mutex);
    return std::chrono::duration_cast<std::chrono::milliseconds>(reads.at(i).second - start).count();
  }
};

TEST_F(Switches, AChangedStateIsReportedOneSecondAfterThePress) {
  press(1, false, true, wall());
  clock.wait_for_sleepers(1);
  clock.advance(1000ms);
  wait_told(1);
  EXPECT_EQ(told, (std::vector<Told>{{wall() - 1000, SwitchState::on, 1}}));
  EXPECT_EQ(read_at_ms(0), 1000);
}

TEST_F(Switches, TheSameOrAnUnknownStateTellsNothing) {
  const auto at = wall();
  press(1, true, true, at);
  press(2, false, std::nullopt, at);
  press(3, true, false, at);
  clock.wait_for_sleepers(1);
  clock.advance(1000ms);
  wait_told(1);
  EXPECT_EQ(told, (std::vector<Told>{{at, SwitchState::off, 3}}));
  wait_reads(3);
  EXPECT_EQ(read_at_ms(2), 1000) << "all three were due together";
}

TEST_F(Switches, PressesAreReadInOrderEachASecondAfterItsOwn) {
  press(1, false, true, wall());
  clock.wait_for_sleepers(1);
  clock.advance(200ms);
  press(2, false, true, wall());
  clock.advance(800ms);
  wait_reads(1);
  clock.wait_for_sleepers(1);
  clock.advance(200ms);
  wait_told(2);
  EXPECT_EQ(read_at_ms(0), 1000);
  EXPECT_EQ(read_at_ms(1), 1200);
}

TEST_F(Switches, DueTimesHoldAgainstTheWallClock) {
  struct Case {
    const char* why;
    std::int64_t pressed_before_ms;  // against the wall clock when `watch` is called
    std::int64_t want_ms;
  };
  const std::vector<Case> cases{
      {"a press that waited past its due time", 5000, 0},
      {"a press 400 ms ago", 400, 600},
      {"a press time ahead of the wall clock (a clock stepped back)", -3'600'000, 1000},
  };
  for (const auto& c : cases) {
    const auto now = clock.now();
    EXPECT_EQ(due_for(clock, static_cast<std::uint64_t>(clock.wall_ms() - c.pressed_before_ms)) - now,
              std::chrono::milliseconds(c.want_ms))
        << c.why;
  }
  EXPECT_EQ(due_for(clock, UINT64_MAX) - clock.now(), std::chrono::milliseconds(1000)) << "no overflow";
}

TEST_F(Switches, ALatePressIsReadAtOnce) {
  press(1, false, true, wall() - 5000);
  wait_told(1);
  EXPECT_EQ(read_at_ms(0), 0);
}

TEST_F(Switches, AClockSteppedBackStillReportsWithinASecond) {
  press(1, false, true, wall());
  clock.wait_for_sleepers(1);
  clock.set_wall_ms(clock.wall_ms() - 3'600'000);
  press(2, true, false, wall() + 3'600'000);  // stamped before the step
  clock.advance(1000ms);
  wait_told(2);
  EXPECT_EQ(read_at_ms(0), 1000);
  EXPECT_EQ(read_at_ms(1), 1000);
}

TEST_F(Switches, ANinthPressWhileEightWaitIsDropped) {
  const auto queue = worker::WORKER.channel();
  const auto dropped = queue->dropped();
  press(0, false, true, wall());
  clock.wait_for_sleepers(1);  // the first is taken and waits for its time
  for (int i = 1; i <= 9; ++i) press(i, false, true, wall());
  EXPECT_EQ(queue->dropped(), dropped + 1);
  clock.advance(1000ms);
  wait_told(9);
  std::lock_guard lock(mutex);
  ASSERT_EQ(told.size(), 9u);
  for (std::size_t i = 0; i < told.size(); ++i) EXPECT_EQ(told[i].x, static_cast<double>(i)) << "in order";
}

}  // namespace
}  // namespace recorder_core::capture::switched
