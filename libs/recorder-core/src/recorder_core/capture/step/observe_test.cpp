#include "recorder_core/capture/step/observe.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <latch>

#include "recorder_core/capture/step/internal/pipeline_fixture.hpp"
#include "recorder_core/capture/step_check.hpp"
#include "recorder_core/tray.hpp"

namespace recorder_core::capture::step {
namespace {

using namespace std::chrono_literals;
namespace rec = session::recording;
using R = rec::DropReason;

windows::Listed listed(std::uint32_t number, std::int32_t pid, double x, double y, double w, double h) {
  return windows::Listed{number, pid, 0, frame::DisplayBounds{x, y, w, h}};
}

// Holds the worker until opened; opening twice is harmless.
class Gate {
 public:
  void wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return open_; });
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

struct Drag {
  std::optional<std::string> place;
  bool moved = false;
  double x = 0;
  double y = 0;
};

class ObserveTest : public pipeline_testing::PipelineFixture {
 protected:
  void SetUp() override {
    PipelineFixture::SetUp();
    tray::MENU_OPEN.store(false);
    tray::MENU_CLICK_UNTIL.store(0);
    o_ = std::make_shared<Observing>(*observing_seam().get());
    o_->stack = [] { return std::optional<target::press::Stack>{}; };
    o_->takes = [](const std::optional<target::press::Stack>&, bool, std::int32_t, double, double) { return true; };
    o_->excludes_press = [](std::optional<std::int32_t>, double, double) { return false; };
    o_->excludes = [](std::int32_t) { return false; };
    o_->draws_for_another = [](std::int32_t) { return false; };
    o_->on_screen = [this] {
      std::lock_guard lock(mutex_);
      return on_screen_;
    };
    o_->begin_outcome = [this](const shell::App&, std::uint64_t, std::int32_t pid,
                               const std::vector<windows::Listed>&, double, double) {
      std::lock_guard lock(mutex_);
      outcomes_.push_back("begin " + std::to_string(pid));
    };
    o_->carry_on_outcome = [this] {
      std::lock_guard lock(mutex_);
      outcomes_.push_back("carry on");
    };
    o_->end_outcome = [] {};
    o_->close_burst = [this](const std::function<bool(std::optional<TypedBurst>)>& press) {
      std::optional<TypedBurst> burst;
      if (burst_open_) burst = TypedBurst{};
      burst_open_ = false;
      return press(std::move(burst));
    };
    o_->close_burst_ignored = [this](const shell::App&) {
      if (std::exchange(burst_open_, false)) ++bursts_closed_ignored_;
    };
    o_->drag_ended = [this](const shell::App&, std::optional<std::string> place, bool moved, double x, double y) {
      (void)drags_->try_send(Drag{std::move(place), moved, x, y});
    };
    o_->drop_place = [](const element::Read&) { return std::optional<std::string>("the list"); };
    scoped_observing_.emplace(observing_seam().scoped(o_));
    // The worker takes jobs and holds them until the test lets it go.
    fake_->work = [this](Job job) {
      gate_.wait();
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    };
  }
  void TearDown() override {
    gate_.open();
    PipelineFixture::TearDown();
    scoped_observing_.reset();
    tray::MENU_OPEN.store(false);
    tray::MENU_CLICK_UNTIL.store(0);
  }

  // Lets the worker go and waits until it has taken every job queued.
  std::size_t jobs_after_settling() {
    gate_.open();
    settle_stage();
    std::lock_guard lock(mutex_);
    return jobs_.size();
  }
  void click(double x, double y, std::optional<std::int32_t> pid = 42, std::uint32_t clicks = 1,
             bool right = false) {
    observe_click(*app_, tap::Click{x, y, {}, clicks, right}, pid);
  }

  std::shared_ptr<Observing> o_;
  std::optional<base::Seam<Observing>::Scoped> scoped_observing_;
  Gate gate_;
  std::vector<Job> jobs_;
  std::vector<windows::Listed> on_screen_;
  std::vector<std::string> outcomes_;
  bool burst_open_ = false;
  int bursts_closed_ignored_ = 0;
  std::shared_ptr<base::threads::Channel<Drag>> drags_ = std::make_shared<base::threads::Channel<Drag>>(8);
};

TEST_F(ObserveTest, AClickIsQueuedWithItsReadingWalkAndPressTime) {
  const std::uint64_t presses = step_check::PRESSES.load();
  burst_open_ = true;
  click(100, 200);
  EXPECT_EQ(step_check::PRESSES.load(), presses + 1);
  EXPECT_EQ(step_check::LAST_PRESS_MS.load(), 1'700'000'000'000u);
  ASSERT_EQ(jobs_after_settling(), 1u);
  auto& pressed = *std::get<std::unique_ptr<Pressed>>(jobs_[0]);
  EXPECT_EQ(pressed.pid, 42);
  EXPECT_EQ(pressed.click, (tap::Click{100, 200, {}, 1, false}));
  EXPECT_TRUE(pressed.burst.has_value());  // the click closed the open burst
  EXPECT_FALSE(pressed.chord.has_value());
  EXPECT_TRUE(pressed.on_target);
  EXPECT_EQ(pressed.walk.kind, Walk::Kind::Asked);
  ASSERT_TRUE(pressed.read);
  EXPECT_EQ((*pressed.read)->recv()->pid, 42);
  EXPECT_EQ(outcomes_, (std::vector<std::string>{"begin 42"}));
  std::lock_guard lock(LAST_PRESS.mutex);
  ASSERT_TRUE(LAST_PRESS.held);
  EXPECT_EQ(LAST_PRESS.held->x, 100);
}

TEST_F(ObserveTest, OnlyASingleClickStartsAnOutcomeWatchAndOnlyALeftOneIsHeldForADrag) {
  struct Case {
    const char* why;
    std::uint32_t clicks;
    bool right;
    std::vector<std::string> outcomes;
    bool held;
  };
  const std::vector<Case> cases = {
      {"single left", 1, false, {"begin 42"}, true},
      {"double left: the first click's watch carries on", 2, false, {"carry on"}, true},
      {"single right", 1, true, {"begin 42"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    outcomes_.clear();
    click(10, 10, 42, c.clicks, c.right);
    EXPECT_EQ(outcomes_, c.outcomes);
    std::lock_guard lock(LAST_PRESS.mutex);
    EXPECT_EQ(LAST_PRESS.held.has_value(), c.held);
  }
  EXPECT_EQ(jobs_after_settling(), cases.size());
}

TEST_F(ObserveTest, ATrayMenuClickIsIgnoredYetClosesTheBurst) {
  struct Case {
    const char* why;
    bool menu_open;
    std::int64_t until_from_now_ms;  // 0: no grace period
    bool ignored;
  };
  const std::vector<Case> cases = {
      {"menu open", true, 0, true},
      {"within the grace period", false, 500, true},
      {"the grace period over", false, -1, false},
      {"neither", false, 0, false},
  };
  std::size_t queued = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto ignored_before = rec::IGNORED_CLICKS.load();
    const int closed_before = bursts_closed_ignored_;
    tray::MENU_OPEN.store(c.menu_open);
    tray::MENU_CLICK_UNTIL.store(c.until_from_now_ms == 0 ? 0 : now_ms() + c.until_from_now_ms);
    burst_open_ = true;
    click(5, 5);
    if (!c.ignored) ++queued;
    EXPECT_EQ(tray::MENU_CLICK_UNTIL.load(), 0u);  // taken by every press
    EXPECT_EQ(rec::IGNORED_CLICKS.load() - ignored_before, c.ignored ? 1u : 0u);
    EXPECT_EQ(bursts_closed_ignored_ - closed_before, c.ignored ? 1 : 0);
    EXPECT_FALSE(burst_open_);
  }
  EXPECT_EQ(jobs_after_settling(), queued);
}

TEST_F(ObserveTest, AClickOutsideTheTargetOrOfANeverRecordedAppIsIgnored) {
  o_->takes = [](const std::optional<target::press::Stack>&, bool named, std::int32_t pid, double x, double) {
    return named && pid == 42 && x < 100;
  };
  o_->excludes_press = [](std::optional<std::int32_t>, double, double y) { return y > 100; };
  click(150, 5);
  click(5, 5, std::nullopt);
  click(5, 150);
  EXPECT_EQ(rec::IGNORED_CLICKS.load(), 3u);
  click(5, 5);
  EXPECT_EQ(jobs_after_settling(), 1u);
}

TEST_F(ObserveTest, TheEleventhGestureWhileAskingIsNotAllowedAndHeldStaysTen) {
  ASKING.store(true);
  for (int i = 0; i < 10; ++i) click(5, 5);
  EXPECT_EQ(HELD.load(), 10u);
  EXPECT_TRUE(dropped().empty());
  burst_open_ = true;
  observe_chord(*app_, title::Chord{"S", {false, false, false, true}}, 42, 5, 5);
  EXPECT_EQ(HELD.load(), 10u);
  EXPECT_EQ(dropped(), (std::vector<R>{R::notAllowed}));
  EXPECT_EQ(bursts_closed_ignored_, 1);  // its burst still goes on
  ASKING.store(false);
  EXPECT_EQ(jobs_after_settling(), 10u);
}

TEST_F(ObserveTest, AClickMeetingAFullQueueIsReportedBehind) {
  click(5, 5);  // taken by the worker, which holds it
  while (clicks()->size() != 0) std::this_thread::yield();
  for (std::size_t i = 0; i < kClicks; ++i) click(5, 5);
  EXPECT_TRUE(dropped().empty());
  click(5, 5);
  EXPECT_EQ(dropped(), (std::vector<R>{R::behind}));
  EXPECT_EQ(jobs_after_settling(), kClicks + 1);
}

TEST_F(ObserveTest, AReleaseTwelvePointsAwayIsADragAndCloserItIsAClick) {
  struct Case {
    const char* why;
    double dx;
    double dy;
    bool drag;
  };
  const std::vector<Case> cases = {
      {"11.9 points", 11.9, 0, false},
      {"not a number", std::nan(""), 0, false},
      {"12 points", 12, 0, true},
      {"diagonal 13 points", 5, 12, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    click(100, 100);
    observe_release(*app_, 100 + c.dx, 100 + c.dy);
    {
      std::lock_guard lock(LAST_PRESS.mutex);
      EXPECT_FALSE(LAST_PRESS.held);  // a release always empties it
    }
    if (!c.drag) continue;
    auto drag = drags_->recv();
    ASSERT_TRUE(drag);
    EXPECT_EQ(drag->x, 100);
    EXPECT_EQ(drag->y, 100);
    EXPECT_EQ(drag->place, "the list");
    EXPECT_EQ(drags_->size(), 0u);  // no click before it was reported
  }
  // A right click is never held, so its release reports nothing; the next drag comes alone.
  click(300, 300, 42, 1, true);
  observe_release(*app_, 400, 400);
  click(500, 500);
  observe_release(*app_, 600, 600);
  EXPECT_EQ(drags_->recv()->x, 500);
}

TEST_F(ObserveTest, ADragMovedItsWindowOnlyWhenItKeptItsSize) {
  const windows::Listed window = listed(7, 42, 0, 0, 400, 300);
  struct Case {
    const char* why;
    windows::Listed after;
    bool moved;
  };
  const std::vector<Case> cases = {
      {"title bar dragged 30 points right", listed(7, 42, 30, 0, 400, 300), true},
      {"moved while 5 points wider", listed(7, 42, 30, 0, 405, 300), false},
      {"moved 1.9 points", listed(7, 42, 1.9, 0, 400, 300), false},
      {"moved down, size within 2 points", listed(7, 42, 0, 40, 401.9, 298.1), true},
      {"another window moved", listed(8, 42, 30, 0, 400, 300), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(was_moved(window, {c.after}), c.moved);
  }

  // From the press: the window under it is held, the list at the drag's end is compared.
  on_screen_ = {window};
  click(200, 10);
  on_screen_ = {listed(7, 42, 30, 0, 400, 300)};
  observe_release(*app_, 230, 10);
  EXPECT_TRUE(drags_->recv()->moved);
}

TEST_F(ObserveTest, ADragWhoseReadingNeverComesHasNoPlaceAfterThreeSeconds) {
  auto reading = std::make_shared<std::latch>(1);
  fake_->element_at = [reading](std::optional<std::int32_t>, double, double) {
    reading->wait();
    return element::Read{};
  };
  click(100, 100);
  observe_release(*app_, 200, 100);
  clock_.wait_for_sleepers(1);
  clock_.advance(kDragReadWait);
  auto drag = drags_->recv();
  ASSERT_TRUE(drag);
  EXPECT_EQ(drag->place, std::nullopt);
  reading->count_down();
}

TEST_F(ObserveTest, ChordsAreJudgedOnASnapshotTakenBeforeTheFilters) {
  bool snapshot_taken = false;
  o_->stack = [&] {
    snapshot_taken = true;
    return std::optional<target::press::Stack>{};
  };
  bool judged_after = false;
  o_->takes = [&](const std::optional<target::press::Stack>&, bool, std::int32_t, double, double) {
    judged_after = snapshot_taken;
    return true;
  };
  o_->excludes = [](std::int32_t pid) { return pid == 77; };
  const title::Chord save{"S", {false, false, false, true}};
  observe_chord(*app_, save, windows::own_pid(), 5, 5);  // into this program: no count
  observe_chord(*app_, save, 77, 5, 5);                   // never recorded
  EXPECT_EQ(rec::IGNORED_CLICKS.load(), 0u);
  burst_open_ = true;
  observe_chord(*app_, save, 42, 5, 6);
  EXPECT_TRUE(judged_after);
  EXPECT_TRUE(outcomes_.empty());
  ASSERT_EQ(jobs_after_settling(), 1u);
  const auto& pressed = *std::get<std::unique_ptr<Pressed>>(jobs_[0]);
  EXPECT_EQ(pressed.chord->key, "S");
  EXPECT_EQ(pressed.click, (tap::Click{5, 6, {false, false, false, true}, 1, false}))
      << "the pointer's place and the chord's modifiers, not a plain left press";
  EXPECT_FALSE(pressed.read);
  EXPECT_FALSE(pressed.on_target);
  EXPECT_TRUE(pressed.burst);
  std::lock_guard lock(LAST_PRESS.mutex);
  EXPECT_FALSE(LAST_PRESS.held);
}

TEST_F(ObserveTest, APressIntoAServiceThatDrawsForAnotherAppCountsForThatApp) {
  o_->draws_for_another = [](std::int32_t pid) { return pid == 90; };
  o_->press_host_if = [](std::int32_t pid, bool draws, double, double) { return draws ? 43 : pid; };
  o_->regular_in_front = [] { return std::optional<std::int32_t>(44); };
  click(5, 5, 90);
  observe_chord(*app_, title::Chord{"S", {false, false, false, true}}, 90, 5, 5);
  observe_chord(*app_, title::Chord{"S", {false, false, false, true}}, 42, 5, 5);
  ASSERT_EQ(jobs_after_settling(), 3u);
  EXPECT_EQ(std::get<std::unique_ptr<Pressed>>(jobs_[0])->pid, 43);
  EXPECT_EQ(std::get<std::unique_ptr<Pressed>>(jobs_[1])->pid, 44);
  EXPECT_EQ(std::get<std::unique_ptr<Pressed>>(jobs_[2])->pid, 42);
}

TEST_F(ObserveTest, TheTargetWindowsBoundsAndWhetherThePressHitIt) {
  target::press::Stack stack;
  stack.target.value = target::Resolved::Window{7, 42};
  stack.windows = {listed(9, 42, 0, 0, 50, 50), listed(7, 42, 0, 0, 400, 300)};
  o_->stack = [&] { return std::optional(stack); };
  click(10, 10);   // another window of the app is in front
  click(100, 100);  // on the target window
  ASSERT_EQ(jobs_after_settling(), 2u);
  const auto& covered = *std::get<std::unique_ptr<Pressed>>(jobs_[0]);
  const auto& hit = *std::get<std::unique_ptr<Pressed>>(jobs_[1]);
  EXPECT_EQ(covered.window, (Rect{0, 0, 400, 300}));
  EXPECT_FALSE(covered.on_target);
  EXPECT_TRUE(hit.on_target);
}

TEST_F(ObserveTest, ABurstWhileAskingPastTenIsNotAllowedElseQueued) {
  observe_typing(*app_, TypedBurst{});
  ASKING.store(true);
  HELD.store(10);
  observe_typing(*app_, TypedBurst{});
  EXPECT_EQ(dropped(), (std::vector<R>{R::notAllowed}));
  ASKING.store(false);
  ASSERT_EQ(jobs_after_settling(), 1u);
  EXPECT_TRUE(std::holds_alternative<TypingJob>(jobs_[0]));
}

TEST(WindowUnder, TheFirstWindowOnLayerZeroOfThePidHoldingThePoint) {
  windows::Listed menu = listed(1, 42, 0, 0, 100, 100);
  menu.layer = 25;
  const std::vector<windows::Listed> list = {menu, listed(2, 43, 0, 0, 100, 100), listed(3, 42, 0, 0, 100, 100)};
  struct Case {
    const char* why;
    std::optional<std::int32_t> pid;
    double x;
    std::optional<std::uint32_t> want;
  };
  const std::vector<Case> cases = {
      {"the pid's window under a menu", 42, 50, 3},
      {"any owner without a pid", std::nullopt, 50, 2},
      {"the right edge is outside", 42, 100, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto found = window_under(list, c.pid, c.x, 50);
    EXPECT_EQ(found ? std::optional(found->number) : std::nullopt, c.want);
  }
  EXPECT_EQ(window_under({}, 42, 0, 0), std::nullopt);
}

}  // namespace
}  // namespace recorder_core::capture::step
