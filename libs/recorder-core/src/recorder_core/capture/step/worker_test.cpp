#include "recorder_core/capture/step/worker.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/ids.hpp"
#include "recorder_core/capture/step/internal/pipeline_fixture.hpp"
#include "recorder_core/capture/step/typing_step.hpp"
#include "recorder_core/capture/target.hpp"
#include "recorder_core/tray.hpp"

namespace recorder_core::capture::step {
namespace {

using namespace std::chrono_literals;
namespace rec = session::recording;
using Kind = frame::CaptureError::Kind;
constexpr std::uint64_t kMiB = 1024 * 1024;

frame::Grabbed grabbed(std::uint64_t bytes) {
  frame::Grabbed g;
  g.pixels.resize(bytes);
  g.bounds = frame::DisplayBounds{0, 0, 1920, 1080};
  return g;
}

// A burst whose field was first read at the place.
TypedBurst burst_at(Rect place) {
  TypedBurst burst;
  auto first = std::make_shared<typing::FirstRead>();
  first->place = place;
  burst.field.first_read = first;
  return burst;
}

shell::WindowConfig visible(std::string label) {
  shell::WindowConfig c;
  c.label = std::move(label);
  c.page = c.label + ".html";
  return c;
}

class WorkerTest : public pipeline_testing::PipelineFixture {
 protected:
  void SetUp() override {
    PipelineFixture::SetUp();
    fake_->grab_at = [this](const frame::Hints& hints, double, double)
        -> std::expected<frame::Grabbed, frame::CaptureError> {
      std::lock_guard lock(mutex_);
      hints_.push_back(hints);
      if (refusals_ > 0) {
        --refusals_;
        return std::unexpected(frame::CaptureError{Kind::Refused, {}});
      }
      return grabbed(grab_bytes_);
    };
    fake_->listing = [this] {
      listings_.fetch_add(1);
      return granted_at_ && clock_.now() >= *granted_at_;
    };
    fake_->accessibility = [] { return true; };
    fake_->waiting_changed = [this](const shell::App&) { state_changes_.fetch_add(1); };
    fake_->capture_typing = [this](const shell::App& app, TypedBurst burst, std::uint64_t g, Keeping* keeping) {
      typed_alone_ += keeping == nullptr ? 1 : 0;
      capture_typing(app, std::move(burst), g, keeping);
    };
  }
  void TearDown() override {
    PipelineFixture::TearDown();
    std::lock_guard lock(tray::ICON_RECT.mutex);
    tray::ICON_RECT.rect.reset();
  }

  std::unique_ptr<Pressed> pressed(double x, double y, std::optional<TypedBurst> burst = std::nullopt) {
    return std::make_unique<Pressed>(Pressed{std::nullopt, *app_, std::move(burst), std::nullopt, Walk{}, 42,
                                             tap::Click{x, y, {}, 1, false}, std::nullopt, generation(), true});
  }
  std::size_t grabs() {
    std::lock_guard lock(mutex_);
    return hints_.size();
  }
  // Runs the job on a thread of its own, moving the clock on while the worker sleeps.
  void work_while_time_passes(Job job) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      work(std::move(job));
      done.store(true);
    });
    // Each pass of the wait asks for the listing once, then sleeps: one advance per pass. The
    // listing is read first: a sleeper seen after it is this pass's, not the last one's.
    std::uint64_t passes = 0;
    while (!done.load()) {
      const std::uint64_t listed = listings_.load();
      if (listed > passes && clock_.sleepers() > 0) {
        passes = listed;
        clock_.advance(kPermissionPoll);
      } else {
        std::this_thread::yield();
      }
    }
    worker.join();
  }
  Keeping next_kept() {
    auto k = kept_->recv();
    EXPECT_TRUE(k);
    return std::move(*k);
  }

  std::uint64_t grab_bytes_ = 16;
  int refusals_ = 0;
  std::optional<base::clock::Instant> granted_at_;
  std::vector<frame::Hints> hints_;
  std::atomic<int> state_changes_{0};
  std::atomic<std::uint64_t> listings_{0};
  int typed_alone_ = 0;
};

TEST_F(WorkerTest, APressIsPackedWithItsWalksAndABurstThatTypedAPassword) {
  element::ElementInfo field;
  field.role = "AXSecureTextField";
  field.bounds = Rect{10, 20, 200, 24};
  TypedBurst burst;
  auto first = std::make_shared<typing::FirstRead>();
  first->read.found = element::Found{.info = field};
  first->place = field.bounds;
  burst.field.first_read = first;
  work(Job{pressed(50, 60, burst)});
  Keeping k = next_kept();
  EXPECT_TRUE(k.picture.shot->has_value());
  // The press blurs the field as it was read; the burst joining it, its place and rectangle.
  EXPECT_EQ(k.picture.passwords->rects, (std::vector<Rect>(3, Rect{10, 20, 200, 24})));
  ASSERT_EQ(k.picture.passwords->walks.size(), 2u);
  EXPECT_EQ(k.picture.passwords->walks[0].kind, Walk::Kind::Closed);  // the press's own
  EXPECT_EQ(k.picture.passwords->walks[1].kind, Walk::Kind::Asked);
  ASSERT_TRUE(k.picture.budget);
  EXPECT_EQ(k.picture.budget->bytes(), 16u);
  EXPECT_EQ(WAITING.load(), 16u);
  ASSERT_EQ(k.taken.size(), 2u);  // the burst first, then the press
  EXPECT_TRUE(std::holds_alternative<std::unique_ptr<TypingTaken>>(k.taken[0]));
  const auto& press = *std::get<std::unique_ptr<PressTaken>>(k.taken[1]);
  EXPECT_TRUE(base::ids::is_id(press.id));
  EXPECT_EQ(press.pid, 42);
  EXPECT_EQ(press.captured_at, 1'700'000'000'000u);
  EXPECT_TRUE(press.accessibility);
  k = Keeping{*app_, Picture{}, {}, 0};
  EXPECT_EQ(WAITING.load(), 0u);  // the dropped picture gave its pixels back
}

TEST_F(WorkerTest, StaleOrStoppedPressesAreNotCaptured) {
  using R = rec::DropReason;
  struct Case {
    const char* why;
    rec::Phase phase;
    bool stale;
    std::vector<R> dropped;
  };
  const std::vector<Case> cases = {
      {"after a discard", rec::Phase::recording, true, {}},
      {"after a stop", rec::Phase::stopped, false, {R::afterStop}},
      {"no session", rec::Phase::idle, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    dropped_.clear();
    auto job = pressed(5, 5);
    if (c.stale) discard_frames();
    rec::PHASE.store(c.phase);
    work(Job{std::move(job)});
    EXPECT_EQ(dropped(), c.dropped);
    EXPECT_EQ(grabs(), 0u);
  }
}

TEST_F(WorkerTest, APressOnThisProgramsWindowOrTrayIconIsIgnoredButItsBurstIsKept) {
  windows_ = {visible("flyout")};
  PipelineFixture::TearDown();
  SetUp();
  shell::run(*app_, [](shell::App&, const shell::RunEvent&) {});
  headless_->set_window_place("flyout", shell::WindowPlace{200, 100, 400, 200, 2});  // points: 100, 50, 200, 100
  {
    std::lock_guard lock(tray::ICON_RECT.mutex);
    tray::ICON_RECT.rect = Rect{1000, 0, 22, 22};
  }
  struct Case {
    const char* why;
    double x;
    double y;
    bool ignored;
  };
  const std::vector<Case> cases = {
      {"on the flyout", 150, 60, true},
      {"on the flyout's right edge", 300, 60, false},
      {"on the tray icon", 1010, 5, true},
      {"elsewhere", 50, 50, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::size_t grabs_before = grabs();
    const auto ignored_before = rec::IGNORED_CLICKS.load();
    const int alone_before = typed_alone_;
    // A burst that joins a shot has a field in it; one left alone has none and makes no step.
    work(Job{pressed(c.x, c.y, c.ignored ? TypedBurst{} : burst_at(Rect{0, 0, 10, 10}))});
    EXPECT_EQ(grabs() - grabs_before, c.ignored ? 0u : 1u);
    EXPECT_EQ(rec::IGNORED_CLICKS.load() - ignored_before, c.ignored ? 1u : 0u);
    EXPECT_EQ(typed_alone_ - alone_before, c.ignored ? 1 : 0);
    if (!c.ignored) {
      EXPECT_EQ(next_kept().taken.size(), 2u);
      std::lock_guard lock(mutex_);
      EXPECT_EQ(hints_.back().own_windows, (std::vector<std::uint32_t>{1}));  // the flyout's number
    }
  }
}

TEST_F(WorkerTest, TheWaitingBudgetAdmitsUpToNinetySixMebibytesOrOneShotAlone) {
  struct Case {
    const char* why;
    std::uint64_t waiting;
    std::uint64_t bytes;
    bool admitted;
  };
  const std::vector<Case> cases = {
      {"90 MiB waiting, 12 more", 90 * kMiB, 12 * kMiB, false},
      {"90 MiB waiting, 6 more fill it exactly", 90 * kMiB, 6 * kMiB, true},
      {"120 MiB with nothing waiting", 0, 120 * kMiB, true},
      {"a sum that overflows", 1, std::numeric_limits<std::uint64_t>::max(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    WAITING.store(c.waiting);
    auto budget = admit(c.bytes);
    EXPECT_EQ(budget.has_value(), c.admitted);
    EXPECT_EQ(WAITING.load(), c.waiting + (c.admitted ? c.bytes : 0));
    budget.reset();
    EXPECT_EQ(WAITING.load(), c.waiting);
  }

  // A shot with no room goes on as behind, its pixels let go.
  WAITING.store(90 * kMiB);
  grab_bytes_ = 12 * kMiB;
  work(Job{pressed(5, 5)});
  Keeping k = next_kept();
  ASSERT_FALSE(k.picture.shot->has_value());
  EXPECT_EQ(k.picture.shot->error().kind, Kind::RedactionBehind);
  EXPECT_FALSE(k.picture.budget);
  EXPECT_EQ(WAITING.load(), 90 * kMiB);
  WAITING.store(0);
}

TEST_F(WorkerTest, AGrantFiveSecondsIntoTheWaitGivesOneFreshShot) {
  refusals_ = 1;
  const auto start = clock_.now();
  granted_at_ = start + 5s;
  HELD.store(3);
  work_while_time_passes(Job{pressed(5, 5)});
  EXPECT_EQ(grabs(), 2u);
  EXPECT_EQ(state_changes_.load(), 2);  // waiting, then no longer
  EXPECT_FALSE(ASKING.load());
  EXPECT_EQ(HELD.load(), 0u);
  EXPECT_EQ(REFUSED.load(), 0u);
  EXPECT_GE(clock_.now() - start, 5s);
  EXPECT_LT(clock_.now() - start, 5s + kPermissionPoll + kPermissionPoll);
  EXPECT_TRUE(next_kept().picture.shot->has_value());
  EXPECT_TRUE(closed().empty());
}

TEST_F(WorkerTest, NeverGrantedEndsTheRecordingAfterSixtySecondsAndLaterPressesAreNotAllowed) {
  refusals_ = 1;
  const auto start = clock_.now();
  work_while_time_passes(Job{pressed(5, 5)});
  EXPECT_GE(clock_.now() - start, kPermissionWait);
  EXPECT_LT(clock_.now() - start, kPermissionWait + kPermissionPoll + kPermissionPoll);
  EXPECT_EQ(closed(), (std::vector<rec::EndReason>{rec::EndReason::captureNotAllowed}));
  EXPECT_EQ(REFUSED.load(), generation() + 1);
  EXPECT_EQ(next_kept().picture.shot->error().kind, Kind::NotAllowed);

  // The next press of the recording gets no shot and no second wait.
  const auto later = clock_.now();
  work(Job{pressed(6, 6)});
  EXPECT_EQ(next_kept().picture.shot->error().kind, Kind::NotAllowed);
  EXPECT_EQ(grabs(), 1u);
  EXPECT_EQ(clock_.now(), later);
  EXPECT_EQ(state_changes_.load(), 2);

  // A new generation tries screen capture again.
  discard_frames();
  work(Job{pressed(7, 7)});
  EXPECT_TRUE(next_kept().picture.shot->has_value());
}

TEST_F(WorkerTest, AStopDuringTheWaitGivesUpWithinOnePass) {
  refusals_ = 1;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work(Job{pressed(5, 5)});
    done.store(true);
  });
  clock_.wait_for_sleepers(1);
  const auto start = clock_.now();
  DRAINING.store(true);
  clock_.advance(kPermissionPoll);
  worker.join();
  EXPECT_EQ(clock_.now() - start, kPermissionPoll);
  EXPECT_EQ(next_kept().picture.shot->error().kind, Kind::NotAllowed);
  EXPECT_EQ(REFUSED.load(), generation() + 1);
  EXPECT_TRUE(closed().empty());  // a stop is no refusal of the permission
  EXPECT_FALSE(ASKING.load());
  DRAINING.store(false);
}

TEST_F(WorkerTest, AStalledMainThreadCostsAQuarterSecondPerWindowAndItsNumber) {
  windows_ = {visible("review"), visible("flyout")};
  PipelineFixture::TearDown();
  SetUp();
  shell::run(*app_, [](shell::App&, const shell::RunEvent&) {});
  headless_->set_window_place("flyout", shell::WindowPlace{200, 100, 400, 200, 2});
  headless_->set_minimized("review", true);
  std::vector<OwnSurface> own;
  std::thread asker([&] { own = own_ui(*app_); });
  clock_.wait_for_sleepers(1);
  const auto start = clock_.now();
  clock_.advance(kMainThreadWait);
  asker.join();
  EXPECT_EQ(clock_.now() - start, kMainThreadWait);  // only the flyout is asked about
  EXPECT_EQ(own, (std::vector<OwnSurface>{{std::nullopt, Rect{100, 50, 200, 100}}}));
  headless_->pump();

  // A main thread that answers gives the number.
  std::thread quick([&] { own = own_ui(*app_); });
  ASSERT_TRUE(headless_->wait_for_queued(1, 10s));
  headless_->pump();
  quick.join();
  EXPECT_EQ(own, (std::vector<OwnSurface>{{2, Rect{100, 50, 200, 100}}}));
  EXPECT_EQ(own_windows(own), (std::vector<std::uint32_t>{2}));
}

TEST_F(WorkerTest, OnlyADisplaysShotWaitsOnTheMainThreadForThisProgramsWindowNumbers) {
  windows_ = {visible("flyout")};
  PipelineFixture::TearDown();
  SetUp();
  shell::run(*app_, [](shell::App&, const shell::RunEvent&) {});
  headless_->set_window_place("flyout", shell::WindowPlace{200, 100, 400, 200, 2});
  struct Case {
    const char* why;
    target::Resolved target;
    std::vector<std::uint32_t> left_out;  // the numbers the shot is given to leave out
  };
  const std::vector<Case> cases = {
      {"any screen", {target::Resolved::AnyScreen{}}, {1}},
      {"one display", {target::Resolved::OnDisplay{}}, {1}},
      {"an app", {target::Resolved::App{42}}, {}},
      {"a window", {target::Resolved::Window{7, 42}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    {
      std::lock_guard lock(target::IN_USE.mutex);
      target::IN_USE.target = c.target;
    }
    std::atomic<bool> done{false};
    std::thread worker([&] {
      work(Job{pressed(50, 50)});
      done.store(true);
    });
    // The main thread answers whatever it is asked; a shot that needs no number asks nothing.
    bool asked = false;
    while (!done.load()) {
      if (headless_->queued() > 0) {
        asked = true;
        headless_->pump();
      }
      std::this_thread::yield();
    }
    worker.join();
    EXPECT_EQ(asked, !c.left_out.empty());
    (void)next_kept();
    std::lock_guard lock(mutex_);
    EXPECT_EQ(hints_.back().own_windows, c.left_out);
  }
  std::lock_guard lock(target::IN_USE.mutex);
  target::IN_USE.target = {};
}

TEST(OwnWindows, KeepsTheNumbersInOrder) {
  const std::vector<OwnSurface> own = {{3, {}}, {std::nullopt, {}}, {1, {}}};
  EXPECT_EQ(own_windows(own), (std::vector<std::uint32_t>{3, 1}));
}

}  // namespace
}  // namespace recorder_core::capture::step
