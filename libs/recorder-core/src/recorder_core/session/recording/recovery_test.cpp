#include "recorder_core/session/recording/recovery.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "recorder_core/capture/frame.hpp"
#include "recorder_core/session/recording/coverings.hpp"
#include "recorder_core/session/recording/internal/test_fixture.hpp"
#include "recorder_core/session/recording/persist.hpp"
#include "recorder_core/session/store/layout.hpp"

namespace recorder_core::session::recording {
namespace {

using base::test_files::plant;
using base::test_files::slurp;
using shell::Json;
using testing::recorded;
using testing::SessionTest;
namespace fsys = std::filesystem;

std::string picture() {
  std::vector<std::uint8_t> rgba(std::size_t{40} * 30 * 4, 200);
  auto webp = capture::frame::encode_frame(rgba, 40, 30);
  EXPECT_TRUE(webp);
  return std::string(webp->begin(), webp->end());
}

class RecoveryTest : public SessionTest {
 protected:
  // A recording of steps 0 to 2 saved as the session saves it, started at `started_at`, then
  // let go as an earlier run would have left it.
  fsys::path saved(std::uint64_t started_at, const std::function<void(Recording&)>& tweak = {},
                   Phase phase = Phase::stopped) {
    std::vector<state::SessionStep> steps;
    for (std::uint64_t seq = 0; seq < 3; ++seq) steps.push_back(recorded(seq, seq, "Click " + std::to_string(seq)));
    const fsys::path folder = open(phase, steps);
    {
      auto r = RECORDING.lock();
      for (auto& step : r->session.steps) {
        step.frame_file = folder / store::frame_name(step.seq);
        step.frame.pixel_width = 40;
        step.frame.pixel_height = 30;
        step.frame.url = "qxframe://localhost/" + store::random_id();
        plant(step.frame_file, picture());
      }
      r->session.started_at = started_at;
      if (phase == Phase::stopped) {
        r->draft = draft::Draft::of_stopped(folder, r->session.steps, {7});
        r->draft->steps[0].nameOverride = "Open it";
      }
    }
    if (tweak) tweak(*RECORDING.lock());
    {
      auto r = RECORDING.lock();
      EXPECT_TRUE(persist(*r).value_or(false));
    }
    reset_for_tests();
    return folder;
  }
  void reopen() {
    reopen_at_launch(*app_);
    wait_for_recovery_for_tests();
  }
  static std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (const auto& step : steps_now(*RECORDING.lock())) out.push_back(step.shown_title());
    return out;
  }
};

// A replacing filing killed after it set the old guide aside: the start-up puts the guide back
// in every library of the data folder, without waiting for the next filing there.
TEST_F(RecoveryTest, AGuideLeftSetAsideIsPutBackAtStart) {
  const std::string id(32, 'a');
  const fsys::path chosen = dir_ / "chosen";
  fsys::create_directories(chosen);
  ASSERT_TRUE(store::set_library_place(dir_, chosen));
  for (const fsys::path& library : {dir_ / "library.noindex", store::library_in(chosen)}) {
    fsys::create_directories(library / (".aside-" + id));
    plant(library / (".aside-" + id) / "manifest.json", "set aside");
  }
  reopen();
  for (const fsys::path& library : {dir_ / "library.noindex", store::library_in(chosen)}) {
    EXPECT_EQ(slurp(library / id / "manifest.json"), "set aside") << library;
    EXPECT_FALSE(fsys::exists(library / (".aside-" + id))) << library;
  }
}

TEST_F(RecoveryTest, TheNewestRecordingComesBack) {
  const fsys::path older = saved(100);
  const fsys::path newer = saved(200);
  const fsys::path oldest = saved(50);
  reopen();
  auto r = RECORDING.lock();
  ASSERT_TRUE(r->store);
  EXPECT_EQ(r->store->folder(), newer);
  EXPECT_EQ(r->session.phase, Phase::stopped);
  EXPECT_EQ(PHASE.load(), Phase::stopped);
  EXPECT_EQ(r->session.started_at, 200u);
  ASSERT_TRUE(r->draft);
  EXPECT_EQ(r->draft->steps.size(), 3u);
  EXPECT_EQ(r->draft->steps[0].shown_title(), "Open it");
  EXPECT_EQ(r->draft->removed, std::vector<std::uint64_t>{7});
  EXPECT_EQ(r->session.next_seq, 3u);
  EXPECT_FALSE(r->ended_because) << "a plain stop gives no reason";
  EXPECT_TRUE(fsys::exists(older / "manifest.json"));
  EXPECT_TRUE(fsys::exists(oldest / "manifest.json"));
  EXPECT_EQ(events_named("session://state").size(), 1u);
}

TEST_F(RecoveryTest, AFolderInUseIsPassedOver) {
  const fsys::path older = saved(100);
  const fsys::path newer = saved(200);
  auto elsewhere = store::SessionStore::reopen(root(), newer);
  ASSERT_TRUE(elsewhere && *elsewhere);
  reopen();
  EXPECT_EQ(RECORDING.lock()->store->folder(), older);
}

TEST_F(RecoveryTest, AnUnreadableOneComesBackDamagedAndIsNeverWritten) {
  fsys::path folder;
  {
    auto made = store::SessionStore::create(root());
    ASSERT_TRUE(made);
    folder = made->folder();
  }
  const std::string bytes = R"({"v": 1, "recording": )";
  plant(folder / "manifest.json", bytes);
  plant(folder / store::frame_name(0), "RIFF");
  reopen();
  {
    auto r = RECORDING.lock();
    ASSERT_TRUE(r->store);
    EXPECT_EQ(r->damaged, manifest::Unreadable::damaged);
    EXPECT_EQ(r->session.phase, Phase::stopped);
    EXPECT_TRUE(r->session.steps.empty());
    EXPECT_FALSE(r->draft);
    EXPECT_EQ(RECORDED_BYTES.load(), 4u);
    EXPECT_FALSE(persist(*r).value_or(true));
  }
  EXPECT_EQ(events_named("session://state").back().payload["damaged"], "damaged");
  EXPECT_EQ(invoke_from("main", "rename_step", {{"index", 0u}, {"name", "x"}}),
            shell::Answer(shell::Rejection{Json("nothingToEdit")}));
  EXPECT_EQ(slurp(folder / "manifest.json"), bytes);
}

TEST_F(RecoveryTest, WhatTheManifestSaysOfItsEnd) {
  saved(100, {}, Phase::recording);
  reopen();
  auto r = RECORDING.lock();
  EXPECT_EQ(r->ended_because, EndReason::interrupted);
  EXPECT_EQ(r->session.phase, Phase::stopped);
  EXPECT_EQ(r->draft->steps.size(), 3u);
}

TEST_F(RecoveryTest, AStepWithoutItsFrameLeaves) {
  const fsys::path folder = saved(100);
  fsys::remove(folder / store::frame_name(1));
  plant(folder / store::frame_name(9), "left over");
  reopen();
  auto r = RECORDING.lock();
  std::vector<std::uint64_t> seqs;
  for (const auto& step : r->draft->steps) seqs.push_back(step.seq);
  EXPECT_EQ(seqs, (std::vector<std::uint64_t>{0, 2}));
  EXPECT_EQ(r->draft->steps[1].index, 1u);
  EXPECT_EQ(r->draft->removed, (std::vector<std::uint64_t>{7, 1}));
  EXPECT_FALSE(fsys::exists(folder / store::frame_name(9))) << "tidied";
}

TEST_F(RecoveryTest, CoveringsAreSettledOnlyForARecordingFiledIntoAGuide) {
  for (bool filed : {false, true}) {
    SCOPED_TRACE(filed ? "filed" : "not filed");
    reset_for_tests();
    fsys::remove_all(root());
    const fsys::path folder = saved(100);
    {
      // A covering of step 1, made by the command on the folder reopened.
      reopen();
      const std::string url = RECORDING.lock()->draft->steps[1].frame.url;
      auto answer = invoke_from("main", "cover_step",
                                {{"url", url}, {"area", {{"x", 10}, {"y", 10}, {"width", 50}, {"height", 50}}}});
      ASSERT_FALSE(std::holds_alternative<shell::Rejection>(*answer));
      auto r = RECORDING.lock();
      if (filed) {
        r->upload.guideId = "g-1";
        r->upload.steps = {{.seq = 0, .stepId = "s0"}};
      }
      ASSERT_TRUE(persist(*r).value_or(false));
    }
    reset_for_tests();
    reopen();
    auto r = RECORDING.lock();
    const auto& step = r->draft->steps[1];
    EXPECT_EQ(step.frame_file == folder / store::frame_name(1), filed);
    EXPECT_EQ(step.frame.boxes->back().kind,
              filed ? capture::redact::MarkKind::settled : capture::redact::MarkKind::byHand);
  }
}

TEST_F(RecoveryTest, ASessionWithTheLastSeqComesBackExhausted) {
  saved(100, [](Recording& r) {
    auto& last = r.draft->steps.back();
    last.seq = std::numeric_limits<std::uint64_t>::max();
    const fsys::path file = last.frame_file.parent_path() / store::frame_name(last.seq);
    fsys::rename(last.frame_file, file);
    last.frame_file = file;
  });
  reopen();
  auto r = RECORDING.lock();
  ASSERT_TRUE(r->draft);
  EXPECT_EQ(r->draft->steps.size(), 3u);
  EXPECT_TRUE(r->session.exhausted());
}

TEST_F(RecoveryTest, ARecordingThatLandedWhollyIsThrownAway) {
  const fsys::path folder = saved(100, [](Recording& r) {
    r.upload.guideId = "g-1";
    for (std::uint64_t seq = 0; seq < 3; ++seq) r.upload.steps.push_back({.seq = seq, .stepId = "s"});
  });
  reopen();
  EXPECT_FALSE(fsys::exists(folder));
  EXPECT_EQ(RECORDING.lock()->session.phase, Phase::idle);
  EXPECT_TRUE(events().empty());
}

TEST_F(RecoveryTest, ASessionUnderWayKeepsRunning) {
  const fsys::path folder = saved(100);
  const fsys::path running = open(Phase::recording);
  reopen();
  EXPECT_EQ(RECORDING.lock()->store->folder(), running);
  auto again = store::SessionStore::reopen(root(), folder);
  ASSERT_TRUE(again);
  EXPECT_TRUE(*again) << "the reopened folder's lock was let go";
}

}  // namespace
}  // namespace recorder_core::session::recording
