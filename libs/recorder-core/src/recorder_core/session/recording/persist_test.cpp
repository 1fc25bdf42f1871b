#include "recorder_core/session/recording/persist.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <thread>

#include "base/testing/clock.hpp"
#include "base/testing/expected.hpp"
#include "recorder_core/session/manifest/reading.hpp"
#include "recorder_core/session/recording/attempt.hpp"
#include "recorder_core/session/recording/feedback.hpp"
#include "recorder_core/session/recording/internal/test_fixture.hpp"
#include "recorder_core/session/recording/steps.hpp"
#include "recorder_core/session/store/internal/posix.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "shell/platform/headless_opener.hpp"

namespace recorder_core::session::recording {
namespace {

using base::files::Op;
using base::test_files::plant;
using base::test_files::slurp;
using base::testing::HoldsValue;
using shell::Json;
using testing::captured;
using testing::recorded;
using testing::SessionTest;
namespace fsys = std::filesystem;
using namespace std::chrono_literals;

// Counts the manifest writes that reach their rename, failing the chosen ones, and lets the
// test wait for them.
class ManifestWrites {
 public:
  explicit ManifestWrites(base::clock::Clock& clock) : clock_(clock) {}

  base::files::HookedFs::Hook hook() {
    return [this](Op op, std::string_view path) {
      if (!path.ends_with("/.manifest.json.part")) return 0;
      if (op == Op::write) {
        std::lock_guard lock(mutex_);
        const int error = failing_;
        if (error != 0) {
          ++tries_;
          changed_.notify_all();
        }
        return error;
      }
      if (op == Op::rename) {
        std::lock_guard lock(mutex_);
        ++tries_;
        written_at_.push_back(clock_.now());
        changed_.notify_all();
      }
      return 0;
    };
  }
  void fail_with(int error) {
    std::lock_guard lock(mutex_);
    failing_ = error;
  }
  // Waits, in real time, for the n-th write to be tried.
  bool wait_for(int n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return tries_ >= n; });
  }
  int tries() const {
    std::lock_guard lock(mutex_);
    return tries_;
  }
  std::vector<base::clock::Instant> written_at() const {
    std::lock_guard lock(mutex_);
    return written_at_;
  }

 private:
  base::clock::Clock& clock_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int failing_ = 0;
  int tries_ = 0;
  std::vector<base::clock::Instant> written_at_;
};

class PersistTest : public SessionTest {
 protected:
  // Moves the persister past its gathering and waits for the write it then tries.
  void let_it_write(int nth) {
    clock_.wait_for_sleepers(1);
    clock_.advance(kGatherRequests);
    ASSERT_TRUE(writes_.wait_for(nth));
  }
  // Waits, in real time, for the persister's events to reach the count.
  bool wait_for_states(std::size_t n) {
    for (int i = 0; i < 2000; ++i) {
      if (events_named("session://state").size() >= n) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  std::vector<std::string> ends() const { return calls_of("session::recording::close_elsewhere"); }

  ManifestWrites writes_{clock_};
  base::files::HookedFs fs_{writes_.hook()};
  base::Seam<base::files::Fs>::Scoped scoped_fs_ = base::files::fs_seam().scoped(fs_);
};

TEST_F(PersistTest, FiftyRequestsAreOneWriteAQuarterSecondAfterTheFirst) {
  const fsys::path folder = open(Phase::recording, {recorded(0, 0)});
  const auto first = clock_.now();
  for (int i = 0; i < 50; ++i) persist_soon(app());
  EXPECT_TRUE(WRITE_PENDING.load());
  clock_.wait_for_sleepers(1);
  clock_.advance(249ms);
  EXPECT_EQ(writes_.tries(), 0);
  clock_.advance(1ms);
  ASSERT_TRUE(writes_.wait_for(1));
  EXPECT_EQ(writes_.written_at(), std::vector{first + 250ms});

  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(clock_.sleepers(), 0u) << "nothing more was asked for";
  clock_.advance(10s);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(writes_.tries(), 1);
  EXPECT_FALSE(WRITE_PENDING.load());
  EXPECT_TRUE(COPY_CHANGED.load());
  auto loaded = manifest::parse(slurp(folder / "manifest.json"));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->manifest.steps.size(), 1u);
  EXPECT_FALSE(loaded->manifest.recording.end) << "still recording";
  EXPECT_TRUE(events_named("session://state").empty()) << "saved as before: nothing to tell";
}

TEST_F(PersistTest, AFailedWriteWhileRecordingEndsTheRecordingByItsCause) {
  struct Case {
    const char* why;
    int error;
    std::string end;
  };
  const std::vector<Case> cases = {
      {"a full volume", ENOSPC, "diskFull"},
      {"a full quota", EDQUOT, "diskFull"},
      {"no permission", EACCES, "saveFailed"},
  };
  for (const auto& c : cases) {
    reset_for_tests();
    clear_events();
    base::log::Capture log;
    open(Phase::recording);
    writes_.fail_with(c.error);
    persist_soon(app());
    let_it_write(writes_.tries() + 1);
    ASSERT_TRUE(wait_for_states(1)) << c.why;
    wait_for_closers_for_tests();
    EXPECT_EQ(RECORDING.lock()->ended_because, end_reason_named(c.end)) << c.why;
    std::vector<std::string> ends;
    for (const auto& line : log.lines())
      if (line.text.starts_with("session::recording::close_elsewhere")) ends.push_back(line.text);
    EXPECT_EQ(ends, std::vector<std::string>{"session::recording::close_elsewhere " + c.end}) << c.why;
    EXPECT_TRUE(RECORDING.lock()->unsaved) << c.why;
    EXPECT_EQ(events_named("session://state")[0].payload["unsaved"], true) << c.why;
  }
}

TEST_F(PersistTest, WhileStoppedUnsavedFlipsWithOneStateEventEachWay) {
  const fsys::path folder = open(Phase::stopped, {recorded(0, 0)});
  ASSERT_TRUE(persist(*RECORDING.lock()));
  const std::string good = slurp(folder / "manifest.json");
  writes_.fail_with(ENOSPC);
  persist_soon(app());
  let_it_write(2);
  ASSERT_TRUE(wait_for_states(1));
  persist_soon(app());
  let_it_write(3);
  EXPECT_EQ(slurp(folder / "manifest.json"), good) << "the last good manifest stays";
  writes_.fail_with(0);
  persist_soon(app());
  let_it_write(4);
  ASSERT_TRUE(wait_for_states(2));
  std::this_thread::sleep_for(20ms);
  auto states = events_named("session://state");
  ASSERT_EQ(states.size(), 2u) << "the second failure tells nothing new";
  EXPECT_EQ(states[0].payload["unsaved"], true);
  EXPECT_EQ(states[1].payload["unsaved"], false);
  EXPECT_FALSE(RECORDING.lock()->unsaved);
  EXPECT_EQ(ends().size(), 2u) << "asked to end, which a stopped recording ignores";
}

TEST_F(PersistTest, ADamagedRecordingIsNeverWrittenHoweverItChanges) {
  const fsys::path folder = open(Phase::stopped, {recorded(0, 0)});
  const std::string unreadable = R"({"v": 9, "recording": )";
  plant(folder / "manifest.json", unreadable);
  RECORDING.lock()->damaged = manifest::Unreadable::damaged;
  EXPECT_THAT(persist(*RECORDING.lock()), HoldsValue(false));
  RECORDING.lock()->title = "Renamed";
  persist_soon(app());
  clock_.wait_for_sleepers(1);
  clock_.advance(kGatherRequests);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(slurp(folder / "manifest.json"), unreadable);
  EXPECT_EQ(writes_.tries(), 0);
  EXPECT_FALSE(RECORDING.lock()->unsaved) << "its writes count as successes";
  EXPECT_TRUE(events_named("session://state").empty());
}

TEST_F(PersistTest, WhatTheManifestSaysOfTheRecording) {
  EXPECT_FALSE(manifest_of(*RECORDING.lock())) << "idle";
  EXPECT_THAT(persist(*RECORDING.lock()), HoldsValue(false)) << "idle: nothing to write";
  const fsys::path folder = open(Phase::stopped, {recorded(0, 0), recorded(1, 3)});
  {
    auto r = RECORDING.lock();
    r->ended_at = 2000;
    r->ended_because = EndReason::diskFull;
    r->session.removed = {1, 2};
    r->title = "Guide";
    r->kinds_left = capture::unblurred::Unblurred::of({capture::unblurred::SWITCHED[0]});
    r->old_manifest = base::json::parse(R"({"later": {"kept": true}})").value();
  }
  DROPPED_CLICKS = 2;
  dropped_by(DropReason::behind) = 2;
  IGNORED_CLICKS = 1;
  EXPECT_THAT(persist(*RECORDING.lock()), HoldsValue(true));
  const std::string text = slurp(folder / "manifest.json");
  auto loaded = manifest::parse(text);
  ASSERT_TRUE(loaded);
  const auto& m = loaded->manifest;
  EXPECT_EQ(m.recording.startedAt, 1000u);
  EXPECT_EQ(m.recording.endedAt, 2000u);
  EXPECT_EQ(m.recording.end, (manifest::End{manifest::End::How::stopped, EndReason::diskFull}));
  EXPECT_EQ(m.recording.appVersion, "1.5.1");
  EXPECT_EQ(m.recording.title, "Guide");
  EXPECT_EQ(m.recording.accounting, (manifest::Accounting{4, 2, DropCounts{.behind = 2}, 1}));
  EXPECT_EQ(m.recording.unblurred.size(), 1u);
  EXPECT_EQ(m.removed, (std::vector<std::uint64_t>{1, 2}));
  ASSERT_EQ(m.steps.size(), 2u);
  EXPECT_EQ(m.steps[1].seq, 3u);
  EXPECT_NE(text.find(R"("later")"), std::string::npos) << "keys this version does not know survive";

  {
    auto r = RECORDING.lock();
    r->ended_because.reset();
    r->draft = draft::Draft::of_stopped(folder, {recorded(0, 3)}, {0, 1, 2});
  }
  auto again = manifest_of(*RECORDING.lock());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->recording.end, (manifest::End{manifest::End::How::finished}));
  EXPECT_EQ(again->removed, (std::vector<std::uint64_t>{0, 1, 2})) << "the draft's, once there is one";
  EXPECT_EQ(again->steps.size(), 1u);
}

// ---- exit and relaunch

TEST_F(PersistTest, ExitRightAfterAClickWritesTheManifest) {
  const fsys::path folder = open(Phase::recording);
  record(app(), captured("Click OK"), "webp");
  ASSERT_TRUE(WRITE_PENDING.load());
  ASSERT_FALSE(fsys::exists(folder / "manifest.json")) << "the persister still gathers";
  on_exit();
  auto loaded = manifest::parse(slurp(folder / "manifest.json"));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->manifest.steps.size(), 1u);
  EXPECT_FALSE(WRITE_PENDING.load());
  EXPECT_EQ(calls_of("capture::"),
            (std::vector<std::string>{"capture::tap::uninstall", "capture::typing::uninstall_at_exit",
                                      "capture::assist::restore_at_exit"}));
}

TEST_F(PersistTest, ExitWithNothingPendingWritesNothing) {
  const fsys::path folder = open(Phase::recording);
  on_exit();
  EXPECT_FALSE(fsys::exists(folder / "manifest.json"));
}

using base::clock::SleepThroughClock;

// Holds RECORDING on a thread of its own until told to let go.
class Holder {
 public:
  Holder() {
    thread_ = std::thread([this] {
      auto held = RECORDING.lock();
      std::unique_lock lock(mutex_);
      holding_ = true;
      changed_.notify_all();
      changed_.wait(lock, [&] { return release_; });
    });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return holding_; });
  }
  ~Holder() { let_go(); }
  void let_go() {
    {
      std::lock_guard lock(mutex_);
      release_ = true;
      changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool holding_ = false;
  bool release_ = false;
  std::thread thread_;
};

TEST_F(PersistTest, ExitWaitsHalfASecondForABusyRecording) {
  const fsys::path folder = open(Phase::recording, {recorded(0, 0)});
  SleepThroughClock clock;
  auto scoped = clock_seam().scoped(clock);
  WRITE_PENDING = true;
  const auto start = clock.now();
  Holder holder;
  clock.on_sleep = [&](int sleeps) {
    if (sleeps == 25) holder.let_go();
  };
  on_exit();
  EXPECT_EQ(clock.now() - start, 500ms);
  EXPECT_TRUE(manifest::parse(slurp(folder / "manifest.json")));
}

TEST_F(PersistTest, ExitGivesUpAfterASecondAndLeavesTheOldManifestWhole) {
  const fsys::path folder = open(Phase::recording, {recorded(0, 0)});
  ASSERT_TRUE(persist(*RECORDING.lock()));
  const std::string old = slurp(folder / "manifest.json");
  RECORDING.lock()->session.steps.push_back(recorded(1, 1));
  SleepThroughClock clock;
  auto scoped = clock_seam().scoped(clock);
  WRITE_PENDING = true;
  const auto start = clock.now();
  {
    Holder holder;
    on_exit();
    EXPECT_EQ(clock.now() - start, 1s);
    EXPECT_EQ(clock.sleeps(), 50) << "slices of 20 ms";
  }
  EXPECT_EQ(slurp(folder / "manifest.json"), old);
  EXPECT_TRUE(log_.holds("the recording stayed busy at exit"));
}

TEST_F(PersistTest, ExitSettlesAPendingRecaptureAndWritesIt) {
  const fsys::path folder = open(Phase::stopped, {recorded(0, 5)});
  {
    auto r = RECORDING.lock();
    ASSERT_TRUE(r->store->write_frame(2, "replaced"));
    r->draft = draft::Draft::of_stopped(folder, {recorded(0, 5)}, {});
    r->kept_step = draft::DraftStep::of(recorded(0, 2));
    r->kept_step->frame_file = folder / store::frame_name(2);
    r->recaptured_seq = 5;
  }
  on_exit();
  EXPECT_FALSE(fsys::exists(folder / store::frame_name(2)));
  auto loaded = manifest::parse(slurp(folder / "manifest.json"));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->manifest.removed, std::vector<std::uint64_t>{2});
  EXPECT_FALSE(RECORDING.lock()->kept_step);
}

TEST_F(PersistTest, SettlingARecaptureDropsTheKeptStepForGood) {
  struct Case {
    const char* why;
    bool draft;
    bool outside;  // the kept frame lies outside the folder, so it cannot be deleted
    bool deleted;
    std::vector<std::uint64_t> removed;
  };
  const std::vector<Case> cases = {
      {"with a draft", true, false, true, {7, 2}},
      {"without a draft the file is left", false, false, false, {}},
      {"a file that cannot be deleted stays, and so does the list", true, true, false, {7}},
  };
  for (const auto& c : cases) {
    reset_for_tests();
    const fsys::path folder = open(Phase::stopped);
    const fsys::path kept_file = c.outside ? dir_ / store::frame_name(2) : folder / store::frame_name(2);
    plant(kept_file, "kept");
    {
      auto held = RECORDING.lock();
      Recording& r = *held;
      if (c.draft) r.draft = draft::Draft::of_stopped(folder, {}, {7});
      r.kept_step = draft::DraftStep::of(recorded(0, 2));
      r.kept_step->frame_file = kept_file;
      base::log::Capture log;
      settle_recapture(r);
      EXPECT_FALSE(r.kept_step) << c.why;
      EXPECT_EQ(fsys::exists(kept_file), !c.deleted) << c.why;
      if (r.draft) {
        EXPECT_EQ(r.draft->removed, c.removed) << c.why;
      }
      EXPECT_EQ(log.holds("capture::step::forget_frame"), c.deleted) << c.why;
    }
    fsys::remove(kept_file);
  }
  settle_recapture(*RECORDING.lock());  // nothing pending: nothing happens
}

TEST_F(PersistTest, AfterLettingGoForARelaunchNothingIsWritten) {
  const fsys::path folder = open(Phase::recording);
  record(app(), captured("Click OK"), "webp");
  let_go_for_relaunch();
  const std::string manifest = slurp(folder / "manifest.json");
  ASSERT_TRUE(manifest::parse(manifest));
  EXPECT_FALSE(store::posix::is_held(folder / ".lock")) << "the next process can take the folder";
  EXPECT_TRUE(RECORDING.lock()->store) << "the store stays in the recording";

  clear_events();
  record(app(), captured("Click Save"), "more");
  EXPECT_EQ(RECORDING.lock()->session.steps.size(), 1u);
  EXPECT_FALSE(fsys::exists(folder / store::frame_name(1)));
  EXPECT_TRUE(events().empty());
  EXPECT_THAT(persist(*RECORDING.lock()), HoldsValue(false));
  EXPECT_EQ(slurp(folder / "manifest.json"), manifest);
}

// ---- revealing the folder

TEST_F(PersistTest, RevealShowsTheFolderOnlyWhileItIsThere) {
  shell::platform::HeadlessOpener opener;
  auto scoped = shell::opener::opener_seam().scoped(opener);
  EXPECT_FALSE(reveal_now(app())) << "no recording folder";
  auto answer = invoke("reveal_session_folder");
  EXPECT_EQ(answer, shell::Answer(Json(false)));

  const fsys::path folder = open(Phase::stopped);
  EXPECT_TRUE(reveal_now(app()));
  EXPECT_TRUE(opener.requests().empty()) << "on the main thread";
  headless_->pump();
  using Kind = shell::platform::HeadlessOpener::Kind;
  EXPECT_EQ(opener.requests(),
            (std::vector<shell::platform::HeadlessOpener::Request>{{Kind::reveal, folder.string()}}));

  fsys::remove_all(folder);
  EXPECT_FALSE(reveal_now(app())) << "deleted meanwhile";
  EXPECT_EQ(invoke("reveal_session_folder"), shell::Answer(Json(false)));
}

}  // namespace
}  // namespace recorder_core::session::recording
