#include "recorder_core/session/recording/feedback.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "recorder_core/capture/role.hpp"
#include "recorder_core/capture/target/watch.hpp"
#include "recorder_core/capture/title.hpp"
#include "recorder_core/language/language.hpp"
#include "recorder_core/session/recording/internal/test_fixture.hpp"
#include "recorder_core/session/recording/steps.hpp"
#include "recorder_core/session/recording/stop.hpp"

namespace recorder_core::session::recording {
namespace {

using base::files::Op;
using capture::outcome::Outcome;
using capture::title::Action;
using shell::Json;
using testing::captured;
using testing::recorded;
using testing::SessionTest;
namespace fsys = std::filesystem;

// A recorded click at (x, y), captured at `at`.
state::SessionStep click(std::uint64_t seq, double x, double y, std::uint64_t at,
                         Action action = Action::click) {
  state::SessionStep s = recorded(seq, seq, "Click OK");
  s.click_x = x;
  s.click_y = y;
  s.captured_at_ms = at;
  s.wording.action = action;
  return s;
}

class FeedbackTest : public SessionTest {
 protected:
  // Records a click at (x, y) with the wall clock at `now`.
  void record_at(std::uint64_t now, double x, double y, std::string title = "Click OK") {
    clock_.set_wall_ms(static_cast<std::int64_t>(now));
    auto c = captured(std::move(title), x, y);
    c.captured_at_ms = now;
    record(app(), c, "webp");
  }
  state::SessionStep step(std::size_t i) { return RECORDING.lock()->session.steps.at(i); }

  store::testing::FreeSpaceFs plenty_{std::uint64_t{1} << 40};
  base::Seam<base::files::Fs>::Scoped scoped_fs_ = base::files::fs_seam().scoped(plenty_);
};

TEST_F(FeedbackTest, AnOutcomeParkedBeforeItsStepWaitsTenSeconds) {
  for (std::uint64_t waited : {200u, 10'000u, 10'001u}) {
    reset_for_tests();
    clear_events();
    open(Phase::recording);
    clock_.set_wall_ms(50'000);
    outcome_seen(app(), 50'000, Outcome::menu, 10, 20);
    ASSERT_TRUE(RECORDING.lock()->pending_outcome) << "parked";
    record_at(50'000 + waited, 10, 20);
    const bool applied = waited <= 10'000;
    EXPECT_EQ(step(0).wording.opened, applied ? std::optional(Outcome::menu) : std::nullopt) << waited;
    EXPECT_FALSE(RECORDING.lock()->pending_outcome) << waited << ": taken either way";
    auto steps = events_named("session://step");
    ASSERT_EQ(steps.size(), 1u) << waited << ": the recording's one event shows it";
  }
}

TEST_F(FeedbackTest, AnUnmatchedOutcomeOutlivesOtherStepsForTenSeconds) {
  open(Phase::recording);
  clock_.set_wall_ms(1'000);
  outcome_seen(app(), 0, Outcome::window, 5, 5);
  record_at(6'000, 1, 1);
  EXPECT_TRUE(RECORDING.lock()->pending_outcome) << "another step's point";
  record_at(11'000, 2, 2);
  EXPECT_TRUE(RECORDING.lock()->pending_outcome) << "10 s old";
  record_at(11'001, 3, 3);
  EXPECT_FALSE(RECORDING.lock()->pending_outcome) << "older than 10 s at the next recording";
}

TEST_F(FeedbackTest, AnOutcomeFindsItsStep) {
  struct Case {
    const char* why;
    std::vector<state::SessionStep> steps;
    std::uint64_t since;
    double x;
    std::optional<std::size_t> noted;  // the step that takes it; none: parked
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {"the earlier of two matches",
       {click(0, 5, 5, 100), click(1, 5, 5, 200), click(2, 9, 9, 300)},
       50,
       5,
       0},
      {"equal times: the newer", {click(0, 5, 5, 100), click(1, 5, 5, 100)}, 50, 5, 1},
      {"captured before the press time", {click(0, 5, 5, 100), click(1, 5, 5, 200)}, 150, 5, 1},
      {"only the last three",
       {click(0, 5, 5, 100), click(1, 1, 1, 200), click(2, 2, 2, 300), click(3, 3, 3, 400)},
       0,
       5,
       std::nullopt},
      {"not a click", {click(0, 5, 5, 100, Action::key)}, 0, 5, std::nullopt},
      {"a point a bit off", {click(0, 5, 5, 100)}, 0, std::nextafter(5.0, 6.0), std::nullopt},
      {"a NaN never matches", {click(0, nan, 5, 100)}, 0, nan, std::nullopt},
  };
  for (const Case& c : cases) {
    reset_for_tests();
    open(Phase::recording, c.steps);
    outcome_seen(app(), c.since, Outcome::dialog, c.x, 5);
    auto r = RECORDING.lock();
    for (std::size_t i = 0; i < c.steps.size(); ++i)
      EXPECT_EQ(r->session.steps[i].wording.opened.has_value(), c.noted == i) << c.why << ", step " << i;
    EXPECT_EQ(r->pending_outcome.has_value(), !c.noted) << c.why;
  }
}

TEST_F(FeedbackTest, ASecondOutcomeParksAndChangesNothing) {
  open(Phase::recording, {click(0, 5, 5, 100)});
  outcome_seen(app(), 0, Outcome::menu, 5, 5);
  EXPECT_EQ(events_named("session://step").size(), 1u);
  outcome_seen(app(), 0, Outcome::window, 5, 5);
  auto r = RECORDING.lock();
  EXPECT_EQ(r->session.steps[0].wording.opened, Outcome::menu);
  ASSERT_TRUE(r->pending_outcome);
  EXPECT_EQ(r->pending_outcome->outcome, Outcome::window);
  EXPECT_EQ(events_named("session://step").size(), 1u);
}

TEST_F(FeedbackTest, NothingParksUnlessRecording) {
  open(Phase::stopped, {click(0, 5, 5, 100)});
  outcome_seen(app(), 0, Outcome::menu, 1, 1);
  drag_ended(app(), std::nullopt, false, 1, 1);
  auto r = RECORDING.lock();
  EXPECT_FALSE(r->pending_outcome);
  EXPECT_FALSE(r->pending_drag);
}

TEST_F(FeedbackTest, ASwitchIsNotedOnceAndNeverParked) {
  auto with_switch = click(0, 5, 5, 100);
  with_switch.element = capture::element::ElementInfo{.role = "AXCheckBox"};
  with_switch.wording = capture::title::Wording::leaving_in(
      language::Language::en, capture::title::Gesture::click({}),
      capture::title::Subject{.text = "Wi-Fi", .role = capture::role::Role::Switch}, "Settings", {});
  open(Phase::recording, {with_switch});
  switch_seen(app(), 0, capture::element::SwitchState::off, 5, 5);
  EXPECT_EQ(step(0).element->switched, capture::element::SwitchState::off);
  EXPECT_EQ(step(0).wording.title, "Turn off Wi-Fi");
  switch_seen(app(), 0, capture::element::SwitchState::on, 5, 5);
  EXPECT_EQ(step(0).element->switched, capture::element::SwitchState::off) << "noted already";
  switch_seen(app(), 0, capture::element::SwitchState::on, 7, 7);
  EXPECT_EQ(events_named("session://step").size(), 1u);
}

TEST_F(FeedbackTest, ADragRewordsTheStepItStartedOn) {
  open(Phase::recording, {click(0, 5, 5, 100), click(1, 8, 8, 200, Action::key)});
  drag_ended(app(), std::string("Trash"), false, 5, 5);
  EXPECT_EQ(step(0).wording.title, "Drag to Trash") << "the second-newest step";
  EXPECT_EQ(step(1).wording.title, "Click OK");
  ASSERT_EQ(events_named("session://step").size(), 1u);
  EXPECT_EQ(events_named("session://step")[0].payload["step"]["seq"], 0);

  drag_ended(app(), std::nullopt, true, 30, 30);
  ASSERT_TRUE(RECORDING.lock()->pending_drag) << "its step is not recorded yet";
  record_at(500, 30, 30);
  EXPECT_EQ(step(2).wording.title, "Drag here");
  EXPECT_EQ(events_named("session://step").back().payload["step"]["title"], "Drag here");
}

TEST_F(FeedbackTest, APressMakesTheLastClickADoubleClick) {
  struct Case {
    const char* why;
    double dx;
    std::uint64_t after;
    state::Press press;
    bool upgraded;
  };
  const state::Press twice{.count = 2};
  const std::vector<Case> cases = {
      {"6 points, 4 s", 6, 4'000, twice, true},
      {"8 points, 5000 ms: both inclusive", 8, 5'000, twice, true},
      {"9 points", 9, 4'000, twice, false},
      {"5.001 s", 4, 5'001, twice, false},
      {"another button", 1, 100, state::Press{.right = true, .count = 2}, false},
      {"not one more click", 1, 100, state::Press{.count = 3}, false},
      {"a NaN", std::numeric_limits<double>::quiet_NaN(), 100, twice, false},
  };
  for (const Case& c : cases) {
    reset_for_tests();
    open(Phase::recording, {click(0, 100, 100, 10'000)});
    EXPECT_EQ(upgrade_last(app(), 100 + c.dx, 100, c.press, 10'000 + c.after), c.upgraded) << c.why;
    EXPECT_EQ(IGNORED_CLICKS.load(), c.upgraded ? 1u : 0u) << c.why;
    EXPECT_EQ(step(0).press.count, c.upgraded ? 2u : 1u) << c.why;
    EXPECT_EQ(step(0).wording.title, c.upgraded ? "Double-click here" : "Click OK") << c.why;
  }
}

TEST_F(FeedbackTest, DroppedClicksAreCountedAndTwoReasonsEndTheRecording) {
  using R = DropReason;
  struct Case {
    const char* why;
    Phase phase;
    std::vector<R> drops;  // R::afterStop in the list stands for a recorded step
    std::optional<EndReason> ended;
    std::uint64_t dropped;
  };
  const R step_between = R::afterStop;
  const std::vector<Case> cases = {
      {"falling behind ends it at once", Phase::recording, {R::behind}, EndReason::fellBehind, 1},
      {"idle: nothing", Phase::idle, {R::behind}, std::nullopt, 0},
      {"two failures, a step, two more",
       Phase::recording,
       {R::noScreenshot, R::noScreenshot, step_between, R::noScreenshot, R::notRedacted},
       std::nullopt,
       4},
      {"a third in a row",
       Phase::recording,
       {R::noScreenshot, R::noScreenshot, step_between, R::noScreenshot, R::notRedacted, R::noScreenshot},
       EndReason::screenshotsFailing,
       5},
      {"others never end it",
       Phase::recording,
       {R::redactionBehind, R::notSaved, R::notAllowed, R::asAdministrator, R::redactionBehind},
       std::nullopt,
       5},
  };
  for (const Case& c : cases) {
    reset_for_tests();
    clear_events();
    open(c.phase);
    for (R drop : c.drops) {
      if (drop == step_between)
        record_at(1'000, 1, 1);
      else
        report_dropped(app(), drop, 1);
    }
    wait_for_closers_for_tests();
    EXPECT_EQ(DROPPED_CLICKS.load(), c.dropped) << c.why;
    EXPECT_EQ(events_named("session://dropped").size(), c.dropped) << c.why;
    EXPECT_EQ(RECORDING.lock()->ended_because, c.ended) << c.why;
    EXPECT_EQ(PHASE.load(), c.ended ? Phase::stopped : c.phase) << c.why;
  }
  reset_for_tests();
  clear_events();
  open(Phase::recording);
  report_dropped(app(), R::notAllowed, 0);
  report_dropped(app(), R::asAdministrator, 2);
  EXPECT_EQ(dropped_by(R::asAdministrator).load(), 2u);
  ASSERT_EQ(events_named("session://dropped").size(), 1u) << "a count of 0 is nothing";
  EXPECT_EQ(events_named("session://dropped")[0].payload,
            (Json{{"reason", "asAdministrator"}, {"droppedClicks", 2}, {"ignoredClicks", 0}}));
}

TEST_F(FeedbackTest, RacingClosersStopOnceWithTheFirstReason) {
  open(Phase::recording);
  {
    std::lock_guard turn(TURN);  // a command holds the turn: both requests come in meanwhile
    close_elsewhere(app(), EndReason::windowClosed);
    close_elsewhere(app(), EndReason::appQuit);
    EXPECT_TRUE(CLOSING);
  }
  wait_for_closers_for_tests();
  EXPECT_EQ(RECORDING.lock()->ended_because, EndReason::windowClosed);
  EXPECT_EQ(events_named("session://review").size(), 1u);
  EXPECT_FALSE(CLOSING);

  close_elsewhere(app(), EndReason::appQuit);
  wait_for_closers_for_tests();
  EXPECT_FALSE(CLOSING) << "not recording: nothing to end";
  EXPECT_EQ(events_named("session://review").size(), 1u);
}

TEST_F(FeedbackTest, ALostDisplayEndsTheRecordingBeforeItReturns) {
  open(Phase::recording);
  // The bound is only the most it may wait; it returns as soon as the stop is done.
  end_for_lost_display(app(), std::chrono::seconds(60));
  EXPECT_EQ(PHASE.load(), Phase::stopped);
  EXPECT_EQ(RECORDING.lock()->ended_because, EndReason::captureLost);
  EXPECT_EQ(events_named("session://review").size(), 1u);

  end_for_lost_display(app(), std::chrono::seconds(60));
  wait_for_closers_for_tests();
  EXPECT_EQ(events_named("session://review").size(), 1u) << "not recording: nothing to end";
}

TEST_F(FeedbackTest, AClosingThreadThatThrowsLetsTheNextRequestTryAgain) {
  open(Phase::recording);
  capture::step::set_drain_hook([] { throw std::runtime_error("the pipeline broke"); });
  close_elsewhere(app(), EndReason::fellBehind);
  wait_for_closers_for_tests();
  EXPECT_FALSE(CLOSING);
  EXPECT_FALSE(capture::step::DRAINING);
  EXPECT_EQ(PHASE.load(), Phase::recording);
  capture::step::set_drain_hook({});
  close_elsewhere(app(), EndReason::appNotResponding);
  wait_for_closers_for_tests();
  EXPECT_EQ(RECORDING.lock()->ended_because, EndReason::appNotResponding);
}

TEST_F(FeedbackTest, AReplacedWatcherStopsNothing) {
  open(Phase::recording);
  capture::target::watch::WATCHES = 5;
  EXPECT_TRUE(close_for(app(), EndReason::windowClosed, 4));
  wait_for_closers_for_tests();
  EXPECT_EQ(PHASE.load(), Phase::recording);
  EXPECT_EQ(stop_if(4, app(), EndReason::appQuit), std::nullopt);
  EXPECT_TRUE(close_for(app(), EndReason::appQuit, 5));
  wait_for_closers_for_tests();
  EXPECT_EQ(PHASE.load(), Phase::stopped);
  EXPECT_EQ(RECORDING.lock()->ended_because, EndReason::appQuit);
}

TEST_F(FeedbackTest, FramePathsAndStepChecks) {
  EXPECT_EQ(checked(), std::nullopt);
  const fsys::path folder = open(Phase::recording, {recorded(0, 3)});
  const std::string id(32, 'a');
  EXPECT_EQ(frame_path_for(id), std::optional(fsys::path(store::frame_name(3))));
  EXPECT_EQ(frame_path_for(std::string(32, 'b')), std::nullopt);
  auto seen = checked();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->first, folder.filename().string());
  EXPECT_EQ(seen->second, std::nullopt);
  PAUSED = true;
  EXPECT_EQ(checked(), std::nullopt) << "paused";
}

class RemoveWhileRecordingTest : public FeedbackTest {
 protected:
  std::optional<shell::Answer> remove(std::uint64_t seq) {
    return invoke_from("flyout", "remove_step_while_recording", Json{{"seq", seq}});
  }
  static std::string text_of(const std::optional<shell::Answer>& a) {
    if (!a) return "(none)";
    if (auto* r = std::get_if<shell::Rejection>(&*a)) return "!" + r->value.dump();
    return std::get<shell::OrderedJson>(*a).dump();
  }
};

TEST_F(RemoveWhileRecordingTest, TheOnlyStepGoesAndItsSeqIsNeverUsedAgain) {
  for (bool paused : {false, true}) {
    reset_for_tests();
    clear_events();
    const fsys::path folder = open(Phase::recording);
    record_at(1'000, 1, 1);
    const auto file = step(0).frame_file;
    ASSERT_TRUE(fsys::exists(file));
    RECORDING.lock()->session.paused = paused;
    clear_events();
    EXPECT_EQ(text_of(remove(0)), "[]") << paused;
    EXPECT_FALSE(fsys::exists(file));
    EXPECT_EQ(RECORDED_BYTES.load(), 0u);
    EXPECT_EQ(RECORDING.lock()->session.removed, std::vector<std::uint64_t>{0});
    ASSERT_EQ(events_named("session://state").size(), 1u);
    EXPECT_EQ(events_named("session://state")[0].payload["removedWhileRecording"], 1);
    EXPECT_TRUE(WRITE_PENDING);
    RECORDING.lock()->session.paused = false;
    record_at(2'000, 2, 2);
    EXPECT_EQ(step(0).index, 0u);
    EXPECT_EQ(step(0).seq, 1u);
    EXPECT_EQ(text_of(remove(0)), R"(!"noSuchStep")");
  }
}

TEST_F(RemoveWhileRecordingTest, RefusalsLeaveEverythingAsItWas) {
  open(Phase::stopped, {recorded(0, 0)});
  EXPECT_EQ(text_of(remove(0)), R"(!"nothingToEdit")");

  reset_for_tests();
  open(Phase::recording);
  record_at(1'000, 1, 1);
  const auto file = step(0).frame_file;
  const std::uint64_t bytes = RECORDED_BYTES.load();
  base::files::HookedFs failing([&](Op op, std::string_view path) {
    return op == Op::unlink && fsys::path(path) == file ? EACCES : 0;
  });
  auto scoped = base::files::fs_seam().scoped(failing);
  clear_events();
  EXPECT_EQ(text_of(remove(0)), R"(!"frameNotDeleted")");
  EXPECT_TRUE(fsys::exists(file));
  EXPECT_EQ(RECORDED_BYTES.load(), bytes);
  EXPECT_EQ(RECORDING.lock()->session.steps.size(), 1u);
  EXPECT_TRUE(RECORDING.lock()->session.removed.empty());
  EXPECT_TRUE(events().empty());

  RECORDING.lock()->attempt = Attempt{};
  EXPECT_EQ(text_of(remove(0)), R"(!"nothingToEdit")") << "an attempt is held";
}

}  // namespace
}  // namespace recorder_core::session::recording
