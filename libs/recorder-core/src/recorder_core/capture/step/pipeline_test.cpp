#include "recorder_core/capture/step/pipeline.hpp"

#include <gtest/gtest.h>

#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/platform/headless.hpp"

namespace recorder_core::capture::step {
namespace {

namespace rec = session::recording;
using namespace std::chrono_literals;

// What the pipeline reported to the session, and a stage or worker that can be held.
struct Seen {
  std::mutex mutex;
  std::vector<rec::DropReason> dropped;
  std::vector<rec::EndReason> closed;
};

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_for_tests();
    rec::PHASE.store(rec::Phase::recording);
    headless_ = shell::platform::Headless::make({});
    shell::Builder builder;
    shell::Context context;
    context.identifier = "com.example.orlumo";
    app_ = *builder.build(std::move(context), headless_);
    fake_ = std::make_shared<Services>(*services_seam().get());
    fake_->report_dropped = [this](const shell::App&, rec::DropReason reason, std::uint64_t count) {
      std::lock_guard lock(seen_.mutex);
      for (std::uint64_t i = 0; i < count; ++i) seen_.dropped.push_back(reason);
    };
    fake_->close_elsewhere = [this](const shell::App&, rec::EndReason reason) {
      std::lock_guard lock(seen_.mutex);
      seen_.closed.push_back(reason);
    };
  }
  void TearDown() override {
    rec::PHASE.store(rec::Phase::idle);
    reset_for_tests();
  }

  // Lets the stage finish what is queued before the test's services go away.
  static void settle_stage() {
    auto [done, answer] = one_slot<std::monostate>();
    (void)stage()->send(Staged{StagedFlush{std::move(done)}});
    (void)answer->recv();
  }
  Keeping keeping(std::uint64_t gen) { return Keeping{*app_, Picture{}, {}, gen}; }
  TypingJob typing_job() { return TypingJob{TypedBurst{}, *app_, generation()}; }

  base::clock::VirtualClock clock_;
  base::Seam<base::clock::Clock>::Scoped scoped_clock_ = clock_seam().scoped(clock_);
  std::shared_ptr<shell::platform::Headless> headless_;
  std::optional<shell::App> app_;
  std::shared_ptr<Services> fake_;
  Seen seen_;
};

TEST_F(PipelineTest, DrainBeforeAnyGestureReturnsAtOnceAndMakesNoQueue) {
  // The queue lives as long as the process, so only a process that never made it can tell.
  if (clicks_made()) GTEST_SKIP() << "an earlier test of this process made the queue";
  drain_captures();
  EXPECT_FALSE(clicks_made());
}

TEST_F(PipelineTest, DrainReturnsWhenTheStageAnswersTheFlush) {
  std::vector<std::size_t> kept;
  std::mutex mutex;
  fake_->work = [&](Job job) {
    auto& typing = std::get<TypingJob>(job);
    Keeping k{typing.app, Picture{}, {}, typing.generation};
    k.taken.emplace_back(std::make_unique<TypingTaken>());
    hand_on(std::move(k));
  };
  fake_->keep = [&](Keeping k) {
    std::lock_guard lock(mutex);
    kept.push_back(k.taken.size());
  };
  auto scoped = services_seam().scoped(fake_);
  ASSERT_TRUE(clicks()->try_send(Job{typing_job()}));
  ASSERT_TRUE(clicks()->try_send(Job{typing_job()}));
  // The virtual clock never moves: only the flush's answer can end the wait.
  drain_captures();
  std::lock_guard lock(mutex);
  EXPECT_EQ(kept.size(), 2u);
}

TEST_F(PipelineTest, DrainGivesUpAfterThreeSecondsWhileTheQueueStaysFull) {
  std::latch release(1);
  std::latch entered(1);
  std::atomic<bool> went{false};
  fake_->work = [&](Job) {
    if (!went.exchange(true)) entered.count_down();
    release.wait();
  };
  auto scoped = services_seam().scoped(fake_);
  ASSERT_TRUE(clicks()->try_send(Job{typing_job()}));
  entered.wait();
  for (std::size_t i = 0; i < kClicks; ++i) ASSERT_TRUE(clicks()->try_send(Job{typing_job()}));

  const auto start = clock_.now();
  std::atomic<bool> returned{false};
  // Each refused offer counts as dropped; after each the drainer sleeps 20 ms or gives up.
  // Counted before the drainer starts, so that its first offer is seen however soon it comes.
  std::uint64_t offers = clicks()->dropped();
  std::thread drainer([&] {
    drain_captures();
    returned.store(true);
  });
  while (!returned.load() && clock_.now() - start < 10s) {
    if (clicks()->dropped() == offers || clock_.sleepers() == 0) {
      std::this_thread::yield();
      continue;
    }
    offers = clicks()->dropped();
    clock_.advance(20ms);
  }
  drainer.join();
  EXPECT_TRUE(returned.load());
  EXPECT_GE(clock_.now() - start, 3s);
  EXPECT_LT(clock_.now() - start, 3s + 40ms);
  EXPECT_EQ(clicks()->size(), kClicks);  // the flush never got in
  release.count_down();
  while (clicks()->size() != 0) std::this_thread::yield();
  drain_captures();  // room now: answered once the worker is through
}

TEST_F(PipelineTest, ReadingsAndWalksOfStaleOrStoppedWorkAreNeverAnswered) {
  auto scoped = services_seam().scoped(fake_);
  discard_frames();  // generation 1
  struct Case {
    const char* why;
    rec::Phase phase;
    std::uint64_t gen;
    bool answered;
  };
  const std::vector<Case> cases = {
      {"current and recording", rec::Phase::recording, 1, true},
      {"an older generation", rec::Phase::recording, 0, false},
      {"stopped", rec::Phase::stopped, 1, false},
      {"idle", rec::Phase::idle, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    rec::PHASE.store(c.phase);
    auto read = read_soon(7, c.gen, 10, 20);
    ASSERT_TRUE(read);
    Walk walk = ask_walk(press_walker(), secure::AtPress{std::nullopt, 7, 10, 20}, c.gen);
    ASSERT_EQ(walk.kind, Walk::Kind::Asked);
    auto reading = (*read)->recv();
    auto fields = walk.asked->recv();
    EXPECT_EQ(reading.has_value(), c.answered);
    EXPECT_EQ(fields.has_value(), c.answered);
    if (reading) {
      EXPECT_EQ(reading->pid, 7);
    }
  }
}

TEST_F(PipelineTest, AFullStageAccountsForEachGesture) {
  std::latch release(1);
  std::latch entered(1);
  std::atomic<bool> went{false};
  fake_->keep = [&](Keeping) {
    if (!went.exchange(true)) entered.count_down();
    release.wait();
  };
  auto scoped = services_seam().scoped(fake_);
  hand_on(keeping(0));
  entered.wait();
  for (std::size_t i = 0; i < kStage; ++i) hand_on(keeping(0));
  ASSERT_EQ(stage()->size(), kStage);

  discard_frames();  // generation 1
  struct Case {
    const char* why;
    rec::Phase phase;
    std::uint64_t gen;
    bool unanswered;
    std::vector<rec::DropReason> dropped;
    std::vector<rec::EndReason> closed;
  };
  using R = rec::DropReason;
  const std::vector<Case> cases = {
      {"recording", rec::Phase::recording, 1, false, {R::redactionBehind, R::redactionBehind}, {}},
      {"after a stop", rec::Phase::stopped, 1, true, {R::afterStop, R::afterStop}, {}},
      {"after a discard", rec::Phase::recording, 0, true, {}, {}},
      {"typing nobody answered", rec::Phase::recording, 1, true, {R::redactionBehind, R::redactionBehind},
       {rec::EndReason::appNotResponding}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    {
      std::lock_guard lock(seen_.mutex);
      seen_.dropped.clear();
      seen_.closed.clear();
    }
    rec::PHASE.store(c.phase);
    Keeping k = keeping(c.gen);
    k.taken.emplace_back(std::make_unique<PressTaken>());
    auto typed = std::make_unique<TypingTaken>();
    typed->unanswered = c.unanswered;
    k.taken.emplace_back(std::move(typed));
    k.taken.emplace_back(std::make_unique<PressTaken>());
    hand_on(std::move(k));
    std::lock_guard lock(seen_.mutex);
    EXPECT_EQ(seen_.dropped, c.dropped);
    EXPECT_EQ(seen_.closed, c.closed);
  }
  release.count_down();
  settle_stage();
}

TEST_F(PipelineTest, ARefusedKeepingGivesItsPixelsBack) {
  std::latch release(1);
  std::latch entered(1);
  std::atomic<bool> went{false};
  fake_->keep = [&](Keeping) {
    if (!went.exchange(true)) entered.count_down();
    release.wait();
  };
  auto scoped = services_seam().scoped(fake_);
  hand_on(keeping(0));
  entered.wait();
  for (std::size_t i = 0; i < kStage; ++i) hand_on(keeping(0));
  WAITING.store(500);
  Keeping k = keeping(0);
  k.picture.budget.emplace(500);
  hand_on(std::move(k));
  EXPECT_EQ(WAITING.load(), 0u);
  release.count_down();
  settle_stage();
}

TEST_F(PipelineTest, NowMsIsZeroBeforeTheEpoch) {
  clock_.set_wall_ms(-5000);
  EXPECT_EQ(now_ms(), 0u);
  clock_.set_wall_ms(1'700'000'000'123);
  EXPECT_EQ(now_ms(), 1'700'000'000'123u);
}

TEST_F(PipelineTest, ABusyMainThreadCostsAtMostAQuarterSecondThenTheFallback) {
  shell::run(*app_, [](shell::App&, const shell::RunEvent&) {});
  std::optional<int> answer;
  std::thread asker([&] {
    answer = ask_main_thread<int>(*app_, [](shell::App&) { return 1; }, [] { return -1; });
  });
  clock_.wait_for_sleepers(1);
  clock_.advance(kMainThreadWait);
  asker.join();
  EXPECT_EQ(answer, -1);

  // A main thread that answers in time gives its answer.
  std::thread quick([&] {
    answer = ask_main_thread<int>(*app_, [](shell::App&) { return 1; }, [] { return -1; });
  });
  clock_.wait_for_sleepers(1);
  headless_->pump();
  quick.join();
  EXPECT_EQ(answer, 1);
}

TEST(FromTheBar, TakesThePreviousMenuBarItemOnlyForASubjectWithoutAMenu) {
  const MenuBarItem file{"File", 42};
  title::Subject plain;
  title::Subject in_popup;
  in_popup.place = title::PopUp{};
  title::Subject with_bar = plain;
  with_bar.place = title::Bar{{"File"}};
  struct Case {
    const char* why;
    std::optional<title::Subject> subject;
    std::optional<MenuBarItem> item;
    std::optional<std::int32_t> pid;
    std::optional<title::Subject> want;
  };
  const std::vector<Case> cases = {
      {"no menu and the item's pid", plain, file, 42, with_bar},
      {"no subject", std::nullopt, file, 42, std::nullopt},
      {"no item", plain, std::nullopt, 42, plain},
      {"a menu already", in_popup, file, 42, in_popup},
      {"another pid", plain, file, 43, plain},
      {"no pid", plain, file, std::nullopt, plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(from_the_bar(c.subject, c.item, c.pid), c.want);
  }
}

}  // namespace
}  // namespace recorder_core::capture::step
