#include "recorder_core/capture/target/watch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/log.hpp"
#include "recorder_core/capture/target/internal/test_support.hpp"
#include "recorder_core/session/recording.hpp"

namespace recorder_core::capture::target::watch {
namespace {

using namespace testing;
using session::recording::EndReason;
using session::recording::Phase;
using R = Resolved;

// One check: what the recording's atomics say when it runs, and what it finds.
struct Check {
  Still still;
  bool paused = false;
  bool recording = true;
  bool newer_start = false;
};
constexpr Still kThere{};
constexpr Still kWindowGone{.exists = false};
constexpr Still kQuit{.alive = false};
constexpr Still kDetached{.attached = false};
constexpr Still kUntold{.attached = std::nullopt};

// Runs the watcher on its own thread, one check per `step`.
class Watcher {
 public:
  Watcher(const shell::App& app, R target, bool closes = true) : closes_(closes) {
    generation_ = WATCHES.load();
    thread_ = std::thread([this, app, target] {
      watching(
          app, target, generation_, clock_, [this](const R&) { return look(); },
          [this](const shell::App&, EndReason reason, std::uint64_t g) {
            std::lock_guard lock(mutex_);
            closed_.emplace_back(g, reason);
            return closes_;
          });
      ended_ = true;
    });
  }
  ~Watcher() {
    session::recording::PHASE = Phase::idle;
    while (!ended_) {
      clock_.advance(kEvery);
      std::this_thread::yield();
    }
    thread_.join();
  }

  // Makes one check happen; true when the watcher sleeps again after it.
  bool step(const Check& c) {
    clock_.wait_for_sleepers(1);
    session::recording::PAUSED = c.paused;
    session::recording::PHASE = c.recording ? Phase::recording : Phase::idle;
    if (c.newer_start) ++WATCHES;
    {
      std::lock_guard lock(mutex_);
      next_ = c.still;
    }
    const auto before = checks();
    clock_.advance(kEvery);
    std::unique_lock lock(mutex_);
    checked_.wait(lock, [&] { return checks_ > before; });
    lock.unlock();
    while (!ended_ && clock_.sleepers() == 0) std::this_thread::yield();
    return !ended_;
  }
  std::vector<std::pair<std::uint64_t, EndReason>> closed() {
    std::lock_guard lock(mutex_);
    return closed_;
  }
  std::uint64_t generation() const { return generation_; }

 private:
  Still look() {
    std::lock_guard lock(mutex_);
    ++checks_;
    checked_.notify_all();
    return next_;
  }
  std::size_t checks() {
    std::lock_guard lock(mutex_);
    return checks_;
  }

  bool closes_;
  std::uint64_t generation_ = 0;
  base::clock::VirtualClock clock_;
  std::mutex mutex_;
  std::condition_variable checked_;
  std::size_t checks_ = 0;
  Still next_;
  std::vector<std::pair<std::uint64_t, EndReason>> closed_;
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

class Watching : public TargetTest {};

TEST_F(Watching, EndsTheRecordingWhenTheTargetIsGone) {
  const R display{R::OnDisplay{}};
  struct Case {
    const char* meaning;
    R target;
    std::vector<Check> checks;  // the last one ends the watch
    std::optional<EndReason> end;
  };
  const std::vector<Case> cases = {
      {"window closed, while paused",
       R{R::Window{40, 7}},
       {{kThere, true}, {kWindowGone, true}},
       EndReason::windowClosed},
      {"window owner gone", R{R::Window{40, 7}}, {{kThere}, {kQuit}}, EndReason::windowClosed},
      {"app quit, while paused", R{R::App{7}}, {{kThere}, {kQuit, true}}, EndReason::appQuit},
      {"display: the third miss in a row",
       display,
       {{kDetached}, {kDetached}, {kDetached}},
       EndReason::displayDisconnected},
      {"display: a pause starts the count again",
       display,
       {{kDetached}, {kDetached}, {kDetached, true}, {kDetached}, {kDetached}, {kDetached}},
       EndReason::displayDisconnected},
      {"display: back before the third miss",
       display,
       {{kDetached}, {kDetached}, {kThere}, {kDetached}, {kDetached}, {kDetached}},
       EndReason::displayDisconnected},
      {"display: a list that cannot be read counts nothing",
       display,
       {{kDetached}, {kUntold}, {kDetached}, {kUntold}, {kDetached}},
       EndReason::displayDisconnected},
      {"a stop ends it silently", R{R::App{7}}, {{kThere}, {kQuit, false, false}}, std::nullopt},
      {"a newer start ends it silently",
       R{R::Window{40, 7}},
       {{kThere}, {kWindowGone, false, true, true}},
       std::nullopt},
  };
  for (const Case& c : cases) {
    Watcher w(*app_, c.target);
    for (std::size_t i = 0; i + 1 < c.checks.size(); ++i)
      ASSERT_TRUE(w.step(c.checks[i])) << c.meaning << " " << i;
    EXPECT_FALSE(w.step(c.checks.back())) << c.meaning;
    std::vector<std::pair<std::uint64_t, EndReason>> want;
    if (c.end) want.emplace_back(w.generation(), *c.end);
    EXPECT_EQ(w.closed(), want) << c.meaning;
  }
}

TEST_F(Watching, AsksAgainWhenNoStoppingThreadStarted) {
  Watcher w(*app_, R{R::OnDisplay{}}, false);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(w.step({kDetached}));
  EXPECT_EQ(w.closed(), (std::vector<std::pair<std::uint64_t, EndReason>>{
                            {w.generation(), EndReason::displayDisconnected},
                            {w.generation(), EndReason::displayDisconnected}}));
}

TEST_F(Watching, WhatEachCheckReadsOfTheSystem) {
  live_.processes({{7, {}}, {8, {.application = false, .signal_errno = EPERM}}});
  live_.windows({{listed(40, 7)}});
  live_.displays({{.number = 1, .uuid = uuid(1)}});
  struct Case {
    R target;
    Still want;
  };
  const std::vector<Case> cases = {
      {R{R::App{7}}, kThere},
      {R{R::App{8}}, kThere},
      {R{R::App{9}}, kQuit},
      {R{R::App{0}}, kQuit},
      {R{R::Window{40, 7}}, kThere},
      {R{R::Window{41, 7}}, kWindowGone},
      {R{R::Window{40, 9}}, kQuit},
      {R{R::OnDisplay{displays::sought_of(identity(1))}}, kThere},
      {R{R::OnDisplay{displays::sought_of(identity(2))}}, kDetached},
  };
  for (const Case& c : cases) EXPECT_EQ(still_now(c.target), c.want) << c.target.value.index();
  live_.report->fail_active(true);
  EXPECT_EQ(still_now(R{R::OnDisplay{displays::sought_of(identity(1))}}), kUntold);
}

TEST_F(Watching, OneThreadPerStartNoneForTheWholeScreen) {
  base::log::Capture log;
  // The test and the seam hold the clock; a watcher thread holds it too while it lives.
  auto clock = std::make_shared<base::clock::VirtualClock>();
  auto scoped = clock_seam().scoped(clock);
  watch(*app_);
  EXPECT_EQ(clock.use_count(), 2) << "nothing to watch on the whole screen";

  begin(R{R::App{7}});
  watch(*app_);
  clock->wait_for_sleepers(1);
  EXPECT_EQ(clock.use_count(), 3);
  // Idle: the watcher ends at its first check without a word.
  clock->advance(kEvery);
  while (clock.use_count() > 2) std::this_thread::yield();
  for (const auto& line : log.lines()) EXPECT_FALSE(line.text.starts_with("session::recording::close_for"));
}

}  // namespace
}  // namespace recorder_core::capture::target::watch
