#include "recorder_core/session/recording/steps.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <limits>

#include "recorder_core/session/recording/feedback.hpp"
#include "recorder_core/session/recording/internal/test_fixture.hpp"
#include "recorder_core/session/store/layout.hpp"

namespace recorder_core::session::recording {
namespace {

using base::files::Op;
using base::test_files::plant;
using base::test_files::slurp;
using capture::title::Action;
using shell::Json;
using testing::captured;
using testing::recorded;
using testing::SessionTest;
namespace fsys = std::filesystem;
constexpr std::uint64_t kLastSeq = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kPlenty = 1ULL << 40;

class RecordTest : public SessionTest {
 protected:
  std::size_t frames_in(const fsys::path& folder) const {
    std::size_t n = 0;
    for (const auto& name : base::test_files::names_in(folder))
      if (name.starts_with("step-")) ++n;
    return n;
  }
};

TEST_F(RecordTest, WhatBecomesOfACapture) {
  struct Case {
    const char* why;
    std::optional<Phase> phase;  // none: no recording folder
    Action action = Action::click;
    bool redacted = true;
    int write_error = 0;                          // errno of the frame's write
    std::optional<std::uint64_t> free = kPlenty;  // none: the volume cannot be read
    std::uint64_t bytes_before = 0;
    std::uint64_t steps_before = 0;
    std::function<void(Recording&)> arrange = {};
    // What follows.
    bool kept = false;
    std::optional<DropReason> dropped = {};
    std::optional<EndReason> ended = {};
  };
  // Its steps are numbered from a seq no capture here reaches, so the stop that ends it leaves
  // the session's steps as they were recorded.
  auto with_attempt = [](Recording& r) {
    r.attempt = Attempt{.kind = AttemptKind::After, .first_seq = std::numeric_limits<std::uint64_t>::max()};
  };
  auto linked_recapture = [](Recording& r) {
    r.linked = manifest::Linked{.recapture = manifest::Recapture{}};
  };
  auto linked_only = [](Recording& r) { r.linked = manifest::Linked{}; };
  const std::uint64_t size_left = kSizeCeiling - 4;  // the frame below is 4 bytes
  const std::vector<Case> cases = {
      {.why = "recorded", .phase = Phase::recording, .kept = true},
      {.why = "no recording folder", .phase = std::nullopt},
      {.why = "idle", .phase = Phase::idle},
      {.why = "a click after the stop", .phase = Phase::stopped, .dropped = DropReason::afterStop},
      {.why = "typing after the stop", .phase = Phase::stopped, .action = Action::type},
      {.why = "a click without a redaction result",
       .phase = Phase::recording,
       .redacted = false,
       .dropped = DropReason::notRedacted},
      {.why = "typing without a redaction result",
       .phase = Phase::recording,
       .action = Action::type,
       .redacted = false},
      {.why = "a full volume",
       .phase = Phase::recording,
       .write_error = ENOSPC,
       .dropped = DropReason::notSaved,
       .ended = EndReason::diskFull},
      {.why = "a full quota",
       .phase = Phase::recording,
       .write_error = EDQUOT,
       .dropped = DropReason::notSaved,
       .ended = EndReason::diskFull},
      {.why = "another write error",
       .phase = Phase::recording,
       .write_error = EACCES,
       .dropped = DropReason::notSaved,
       .ended = EndReason::saveFailed},
      {.why = "typing that cannot be saved counts too",
       .phase = Phase::recording,
       .action = Action::type,
       .write_error = EIO,
       .dropped = DropReason::notSaved,
       .ended = EndReason::saveFailed},
      {.why = "the 499th step", .phase = Phase::recording, .steps_before = 498, .kept = true},
      {.why = "the 500th step is kept and ends it",
       .phase = Phase::recording,
       .steps_before = 499,
       .kept = true,
       .ended = EndReason::stepCeiling},
      {.why = "frames of exactly 2^31 - 1 bytes",
       .phase = Phase::recording,
       .bytes_before = size_left,
       .kept = true},
      {.why = "one byte more",
       .phase = Phase::recording,
       .bytes_before = size_left + 1,
       .kept = true,
       .ended = EndReason::sizeCeiling},
      {.why = "1 GiB and a byte free", .phase = Phase::recording, .free = kLeastFree + 1, .kept = true},
      {.why = "exactly 1 GiB free", .phase = Phase::recording, .free = kLeastFree, .kept = true},
      {.why = "a byte less than 1 GiB free",
       .phase = Phase::recording,
       .free = kLeastFree - 1,
       .kept = true,
       .ended = EndReason::diskFull},
      {.why = "free space that cannot be read",
       .phase = Phase::recording,
       .free = std::nullopt,
       .kept = true},
      {.why = "a one-step attempt has its step",
       .phase = Phase::recording,
       .arrange = with_attempt,
       .kept = true,
       .ended = EndReason::recaptured},
      {.why = "a tie that asks for one step",
       .phase = Phase::recording,
       .arrange = linked_recapture,
       .kept = true,
       .ended = EndReason::recaptured},
      {.why = "a tie without a recapture", .phase = Phase::recording, .arrange = linked_only, .kept = true},
      {.why = "a limit comes before the attempt's end",
       .phase = Phase::recording,
       .steps_before = 499,
       .arrange = with_attempt,
       .kept = true,
       .ended = EndReason::stepCeiling},
  };
  for (const auto& c : cases) {
    reset_for_tests();
    clear_events();
    base::log::Capture log;
    std::vector<state::SessionStep> steps;
    for (std::uint64_t i = 0; i < c.steps_before; ++i) steps.push_back(recorded(i, i));
    fsys::path folder;
    if (c.phase) {
      folder = open(*c.phase, steps);
      if (c.arrange) c.arrange(*RECORDING.lock());
    }
    RECORDED_BYTES = c.bytes_before;
    const std::string temp = (folder / ("." + store::frame_name(c.steps_before) + ".part")).string();
    store::testing::FreeSpaceFs fs(c.free, 1, [&](Op op, std::string_view path) {
      return op == Op::write && path == temp ? c.write_error : 0;
    });
    auto scoped = base::files::fs_seam().scoped(fs);

    auto capture = captured("Click OK", 100, 50, c.action);
    if (!c.redacted) capture.frame.boxes.reset();
    record(app(), capture, "webp");
    // An end stops the recording on a thread of its own, which saves through `fs`.
    wait_for_closers_for_tests();

    auto r = RECORDING.lock();
    EXPECT_EQ(r->session.steps.size(), c.steps_before + (c.kept ? 1 : 0)) << c.why;
    if (c.phase) {
      EXPECT_EQ(frames_in(folder), c.kept ? 1u : 0u) << c.why;
    }
    auto step_events = events_named("session://step");
    EXPECT_EQ(step_events.size(), c.kept ? 1u : 0u) << c.why;
    if (c.kept && !step_events.empty()) {
      const auto& payload = step_events[0].payload;
      EXPECT_EQ(payload["step"]["index"], c.steps_before) << c.why;
      EXPECT_EQ(payload["step"]["seq"], c.steps_before) << c.why;
      EXPECT_EQ(payload["step"]["title"], "Click OK") << c.why;
      EXPECT_EQ(payload["bytes"], c.bytes_before + 4) << c.why;
      EXPECT_EQ(r->session.steps.back().frame_file, folder / store::frame_name(c.steps_before)) << c.why;
      EXPECT_EQ(slurp(r->session.steps.back().frame_file), "webp") << c.why;
    }
    auto dropped_events = events_named("session://dropped");
    EXPECT_EQ(DROPPED_CLICKS.load(), c.dropped ? 1u : 0u) << c.why;
    ASSERT_EQ(dropped_events.size(), c.dropped ? 1u : 0u) << c.why;
    if (c.dropped) {
      EXPECT_EQ(dropped_by(*c.dropped).load(), 1u) << c.why;
      EXPECT_EQ(
          dropped_events[0].payload,
          (Json{{"reason", std::string(code(*c.dropped))}, {"droppedClicks", 1u}, {"ignoredClicks", 0u}}))
          << c.why;
    }
    std::vector<std::string> ends;
    if (c.ended) ends.push_back("session::recording::close_elsewhere " + std::string(code(*c.ended)));
    std::vector<std::string> got_ends;
    for (const auto& line : log.lines())
      if (line.text.starts_with("session::recording::close_elsewhere")) got_ends.push_back(line.text);
    EXPECT_EQ(got_ends, ends) << c.why;
    if (c.ended) {
      // A stop while an attempt records keeps no reason.
      EXPECT_EQ(r->ended_because, r->draft ? c.ended : std::nullopt) << c.why;
    }
    EXPECT_EQ(WRITE_PENDING.load(), c.kept || c.dropped.has_value()) << c.why << ": a write asked for";
  }
}

TEST_F(RecordTest, AnExhaustedSessionWritesNoFrameOverAKeptOne) {
  const fsys::path folder = open(Phase::recording, {recorded(0, 0), recorded(1, kLastSeq)});
  {
    auto r = RECORDING.lock();
    ASSERT_TRUE(r->session.exhausted());
    ASSERT_TRUE(r->store->write_frame(0, "step zero"));
  }
  record(app(), captured("Click OK"), "would replace step zero");
  wait_for_closers_for_tests();
  EXPECT_EQ(slurp(folder / store::frame_name(0)), "step zero");
  EXPECT_EQ(frames_in(folder), 1u);
  EXPECT_EQ(RECORDING.lock()->session.steps.size(), 2u);
  EXPECT_EQ(dropped_by(DropReason::notSaved).load(), 1u);
  EXPECT_EQ(calls_of("session::recording::close_elsewhere"),
            std::vector<std::string>{"session::recording::close_elsewhere saveFailed"});
}

// ---- taking over the last step

class TakeOverTest : public RecordTest {
 protected:
  // A recording whose one step typed into a field at (100, 200), 200 by 20 points.
  fsys::path typed() {
    const fsys::path folder = open(Phase::recording);
    record(app(), typing(std::string(32, 'a'), {100, 200, 200, 20}, 10000), "first");
    EXPECT_EQ(RECORDING.lock()->session.steps.size(), 1u);
    clear_events();
    return folder;
  }
  static capture::step::CapturedStep typing(std::string id, capture::element::Rect bounds, std::uint64_t at) {
    auto c = captured("Type into Name", 150, 210, Action::type, std::move(id));
    c.element = capture::element::ElementInfo{.role = "AXTextField", .bounds = bounds};
    c.captured_at_ms = at;
    return c;
  }
};

TEST_F(TakeOverTest, AFieldMovedHalfAPointTakesTheLastStepsPlace) {
  const fsys::path folder = typed();
  const std::string old_url = "qxframe://localhost/" + std::string(32, 'a');
  const std::string new_url = "qxframe://localhost/" + std::string(32, 'b');
  EXPECT_TRUE(take_over(app(), typing(std::string(32, 'b'), {100.5, 200, 200, 20}, 12000), "second!",
                        state::Joining{state::Joining::How::Same}));
  auto r = RECORDING.lock();
  ASSERT_EQ(r->session.steps.size(), 1u);
  const state::SessionStep& step = r->session.steps[0];
  EXPECT_EQ(step.index, 0u);
  EXPECT_EQ(step.seq, 0u);
  EXPECT_EQ(step.frame.url, new_url);
  EXPECT_EQ(step.captured_at_ms, 12000u);
  EXPECT_EQ(step.element->bounds->x, 100.5);
  EXPECT_EQ(slurp(folder / store::frame_name(0)), "second!");
  EXPECT_EQ(RECORDED_BYTES.load(), 7u) << "the old frame's 5 bytes gave way to 7";
  EXPECT_TRUE(log_.holds("capture::step::forget_frame " + old_url));
  auto steps = events_named("session://step");
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].payload["step"]["frame"]["url"], new_url);
  EXPECT_EQ(steps[0].payload["bytes"], 7u);
  EXPECT_TRUE(WRITE_PENDING.load());
}

TEST_F(TakeOverTest, WhenACaptureMayJoin) {
  using How = state::Joining::How;
  struct Case {
    const char* why;
    state::Joining joining;
    capture::element::Rect bounds;
    bool joins;
  };
  const capture::element::Rect near{130, 200, 200, 20};  // near, not the same
  const std::vector<Case> cases = {
      {"near at 1500 ms", {How::Near, 11500}, near, true},
      {"near at 1501 ms", {How::Near, 11501}, near, false},
      {"the same field whenever it comes", {How::Same, 99999}, {100, 200, 200, 20}, true},
      {"a near field is not the same", {How::Same, 10000}, near, false},
      {"never", {How::Never, 10000}, {100, 200, 200, 20}, false},
  };
  for (const auto& c : cases) {
    reset_for_tests();
    const fsys::path folder = typed();
    EXPECT_EQ(take_over(app(), typing(std::string(32, 'c'), c.bounds, 11000), "second!", c.joining), c.joins)
        << c.why;
    EXPECT_EQ(slurp(folder / store::frame_name(0)), c.joins ? "second!" : "first") << c.why;
    EXPECT_EQ(events_named("session://step").size(), c.joins ? 1u : 0u) << c.why;
  }
}

TEST_F(TakeOverTest, AnAttemptsTypingJoinsOnlyAStepOfItsOwn) {
  struct Case {
    const char* why;
    std::uint64_t first_seq;  // the attempt's first; the typed step is seq 0
    bool joins;
  };
  const std::vector<Case> cases = {
      {"the step came before the attempt, in the recording it reopened", 1, false},
      {"the step is the attempt's own", 0, true},
  };
  for (const auto& c : cases) {
    reset_for_tests();
    const fsys::path folder = typed();
    RECORDING.lock()->attempt = Attempt{.kind = AttemptKind::Recapture, .first_seq = c.first_seq};
    EXPECT_EQ(take_over(app(), typing(std::string(32, 'c'), {100, 200, 200, 20}, 10001), "second!",
                        state::Joining{state::Joining::How::Same}),
              c.joins)
        << c.why;
    EXPECT_EQ(slurp(folder / store::frame_name(0)), c.joins ? "second!" : "first") << c.why;
  }
}

TEST_F(TakeOverTest, NearAddsItsWindowWithoutWrapping) {
  typed();
  RECORDING.lock()->session.steps[0].captured_at_ms = kLastSeq - 100;
  EXPECT_TRUE(take_over(app(), typing(std::string(32, 'c'), {100, 200, 200, 20}, 0), "second!",
                        state::Joining{state::Joining::How::Near, kLastSeq}));
}

TEST_F(TakeOverTest, OnlyTypingWhileRecordingIsTakenOver) {
  struct Case {
    const char* why;
    std::function<void(Recording&)> arrange;
  };
  const std::vector<Case> cases = {
      {"the last step is a click", [](Recording& r) { r.session.steps[0].wording.action = Action::click; }},
      {"the session stopped", [](Recording& r) { r.session.phase = Phase::stopped; }},
      {"no steps", [](Recording& r) { r.session.steps.clear(); }},
      {"no recording folder", [](Recording& r) { r.store.reset(); }},
  };
  for (const auto& c : cases) {
    reset_for_tests();
    typed();
    c.arrange(*RECORDING.lock());
    EXPECT_FALSE(take_over(app(), typing(std::string(32, 'c'), {100, 200, 200, 20}, 10001), "second!",
                           state::Joining{state::Joining::How::Same}))
        << c.why;
    EXPECT_TRUE(events_named("session://step").empty()) << c.why;
  }
}

TEST_F(TakeOverTest, TheByteTotalLosesWhatTheOldFrameHeldAndNeverGoesBelowZero) {
  struct Case {
    const char* why;
    std::uint64_t held;                   // RECORDED_BYTES before
    std::optional<std::string> old_file;  // none: the file vanished
    std::uint64_t want;
  };
  const std::vector<Case> cases = {
      {"other frames stay counted", 30, "first", 30 - 5 + 7},
      {"a vanished frame takes nothing off", 30, std::nullopt, 30 + 7},
      {"more than the total was held", 3, "a frame of 40 bytes, larger than counted", 7},
  };
  for (const auto& c : cases) {
    reset_for_tests();
    const fsys::path folder = typed();
    const fsys::path frame = folder / store::frame_name(0);
    if (c.old_file) {
      plant(frame, *c.old_file);
    } else {
      fsys::remove(frame);
    }
    RECORDED_BYTES = c.held;
    ASSERT_TRUE(take_over(app(), typing(std::string(32, 'c'), {100, 200, 200, 20}, 10001), "second!",
                          state::Joining{state::Joining::How::Same}))
        << c.why;
    EXPECT_EQ(RECORDED_BYTES.load(), c.want) << c.why;
    EXPECT_EQ(slurp(frame), "second!") << c.why;
  }
}

TEST_F(TakeOverTest, AFailedWriteChangesNothing) {
  const fsys::path folder = typed();
  const std::string temp = (folder / ("." + store::frame_name(0) + ".part")).string();
  base::files::HookedFs fs(
      [&](Op op, std::string_view path) { return op == Op::rename && path == temp ? EIO : 0; });
  auto scoped = base::files::fs_seam().scoped(fs);
  EXPECT_FALSE(take_over(app(), typing(std::string(32, 'c'), {100, 200, 200, 20}, 10001), "second!",
                         state::Joining{state::Joining::How::Same}));
  EXPECT_EQ(slurp(folder / store::frame_name(0)), "first");
  EXPECT_EQ(RECORDING.lock()->session.steps[0].frame.url, "qxframe://localhost/" + std::string(32, 'a'));
  EXPECT_EQ(RECORDED_BYTES.load(), 5u);
}

TEST_F(TakeOverTest, LimitsEndTheRecordingButARecaptureNever) {
  struct Case {
    const char* why;
    std::function<void(Recording&)> arrange;
    std::uint64_t free;
    std::vector<std::string> ends;
  };
  auto five_hundred = [](Recording& r) {
    while (r.session.steps.size() < kStepCeiling)
      r.session.steps.insert(r.session.steps.begin(), recorded(0, 1000));
  };
  const std::vector<Case> cases = {
      {"500 steps held", five_hundred, kPlenty, {"session::recording::close_elsewhere stepCeiling"}},
      {"little free space",
       [](Recording&) {},
       kLeastFree - 1,
       {"session::recording::close_elsewhere diskFull"}},
      {"an attempt is under way", [](Recording& r) { r.attempt = Attempt{}; }, kPlenty, {}},
  };
  for (const auto& c : cases) {
    reset_for_tests();
    typed();
    c.arrange(*RECORDING.lock());
    base::log::Capture log;
    store::testing::FreeSpaceFs fs(c.free);
    auto scoped = base::files::fs_seam().scoped(fs);
    EXPECT_TRUE(take_over(app(), typing(std::string(32, 'c'), {100, 200, 200, 20}, 10001), "second!",
                          state::Joining{state::Joining::How::Same}))
        << c.why;
    wait_for_closers_for_tests();
    std::vector<std::string> ends;
    for (const auto& line : log.lines())
      if (line.text.starts_with("session::recording::close_elsewhere")) ends.push_back(line.text);
    EXPECT_EQ(ends, c.ends) << c.why;
  }
}

}  // namespace
}  // namespace recorder_core::session::recording
