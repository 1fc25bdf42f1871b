#include "recorder_core/session/recording/stop.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

#include "recorder_core/capture/sample.hpp"
#include "recorder_core/report.hpp"
#include "recorder_core/report/recorded.hpp"
#include "recorder_core/report/scrub.hpp"
#include "recorder_core/session/recording/feedback.hpp"
#include "recorder_core/session/recording/internal/test_fixture.hpp"
#include "recorder_core/session/recording/steps.hpp"

namespace recorder_core::session::recording {
namespace {

using base::files::Op;
using shell::Json;
using testing::captured;
using testing::recorded;
using testing::SessionTest;
namespace fsys = std::filesystem;

// A crash-report client whose envelopes are kept, reports allowed, for the test's scope.
struct UsageReports {
  std::shared_ptr<report::Recorded> recorded = std::make_shared<report::Recorded>();
  UsageReports() {
    report::reset_for_tests();
    report::Options o;
    o.before_send = report::scrub;
    o.transport = report::recording_into(recorded);
    report::start_for_tests(std::move(o));
    report::ALLOWED = true;
  }
  ~UsageReports() { report::reset_for_tests(); }
};

class LifecycleTest : public SessionTest {
 protected:
  SessionSnapshot stop(std::optional<EndReason> reason = std::nullopt) {
    return stop_in_turn(std::unique_lock(TURN), app(), reason);
  }
  std::vector<std::string> event_names() const {
    std::vector<std::string> out;
    for (const auto& e : events()) out.push_back(e.name);
    return out;
  }
  store::testing::FreeSpaceFs plenty_{std::uint64_t{1} << 40};
  base::Seam<base::files::Fs>::Scoped scoped_fs_ = base::files::fs_seam().scoped(plenty_);
};

TEST_F(LifecycleTest, PauseAndResumeTwice) {
  open(Phase::recording);
  auto paused = pause_now(app());
  EXPECT_EQ(paused.state, (state::SessionState{state::RecordingPhase{1000, 0, true}}));
  EXPECT_TRUE(PAUSED);
  EXPECT_EQ(pause_now(app()), paused) << "the second pause only answers";
  EXPECT_EQ(events_named("session://state").size(), 1u);
  EXPECT_EQ(calls_of("capture::"),
            (std::vector<std::string>{"capture::tap::uninstall", "capture::typing::uninstall keeping",
                                      "capture::step::drain_captures"}));

  auto resumed = resume_now(app());
  EXPECT_EQ(resumed.state, (state::SessionState{state::RecordingPhase{1000, 0, false}}));
  EXPECT_FALSE(PAUSED);
  EXPECT_EQ(resume_now(app()), resumed);
  EXPECT_EQ(events_named("session://state").size(), 2u);
  EXPECT_EQ(calls_of("capture::").size(), 6u);
  EXPECT_EQ(calls_of("capture::typing::install").size(), 1u);

  reset_for_tests();
  clear_events();
  EXPECT_EQ(pause_now(app()).state, state::SessionState{state::IdlePhase{}});
  EXPECT_EQ(resume_now(app()).state, state::SessionState{state::IdlePhase{}});
  EXPECT_TRUE(events().empty()) << "idle: nothing told";
}

TEST_F(LifecycleTest, AResumeWhoseTapFailsStaysPausedAndEndsCaptureLost) {
  open(Phase::recording);
  (void)pause_now(app());
  clear_events();
  capture::tap::set_install_answer(capture::tap::StartError::NotStarted);
  auto answer = resume_now(app());
  EXPECT_EQ(answer.state, (state::SessionState{state::RecordingPhase{1000, 0, true}}));
  wait_for_closers_for_tests();
  auto r = RECORDING.lock();
  EXPECT_EQ(r->session.phase, Phase::stopped);
  EXPECT_EQ(r->ended_because, EndReason::captureLost);
  EXPECT_FALSE(CLOSING);
}

TEST_F(LifecycleTest, ACaptureInFlightDuringTheDrainBecomesAStep) {
  for (bool stopping : {false, true}) {
    reset_for_tests();
    open(Phase::recording);
    capture::step::set_drain_hook([&] {
      EXPECT_EQ(capture::step::DRAINING.load(), stopping);
      record(app(), captured("Click OK"), "webp");
    });
    if (stopping) {
      auto snapshot = stop();
      EXPECT_EQ(snapshot.state, (state::SessionState{state::StoppedPhase{1}}));
      EXPECT_EQ(RECORDING.lock()->draft->steps.size(), 1u);
    } else {
      (void)pause_now(app());
      EXPECT_EQ(RECORDING.lock()->session.steps.size(), 1u);
    }
    EXPECT_FALSE(capture::step::DRAINING);
    capture::step::set_drain_hook({});
  }
}

TEST_F(LifecycleTest, AStopBuildsTheDraftReportsAndShowsTheReview) {
  struct Case {
    std::optional<EndReason> reason;
    Json ended;
  };
  for (const Case& c : {Case{std::nullopt, nullptr}, Case{EndReason::windowClosed, "windowClosed"}}) {
    reset_for_tests();
    clear_events();
    base::log::Capture log;
    UsageReports reports;
    const fsys::path folder = open(Phase::recording, {recorded(0, 0), recorded(1, 1)});
    RECORDING.lock()->session.removed = {7};
    clock_.set_wall_ms(1000 + 65'999);
    DROPPED_CLICKS = 36;
    std::uint64_t n = 1;
    for (auto& by : DROPPED_BY) by = n++;
    capture::sample::begin(true);

    auto snapshot = stop(c.reason);
    EXPECT_EQ(snapshot.state, (state::SessionState{state::StoppedPhase{2}}));
    EXPECT_EQ(base::json::to_value(snapshot)["endedBecause"], c.ended);
    EXPECT_EQ(event_names(), (std::vector<std::string>{"session://state", "session://review"}));
    EXPECT_EQ(events_named("session://review")[0].payload, (Json{{"at", nullptr}}));
    const auto sent = reports.recorded->taken();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].event["message"], "usage.recording_finished");
    EXPECT_EQ(sent[0].event["extra"],
              (Json{{"steps", 2}, {"seconds", 65}, {"dropped", 36}, {"dropped_behind", 1},
                    {"dropped_no_screenshot", 2}, {"dropped_not_redacted", 3}, {"dropped_redaction_behind", 4},
                    {"dropped_not_saved", 5}, {"dropped_after_stop", 6}, {"dropped_not_allowed", 7},
                    {"dropped_as_administrator", 8}}));
    EXPECT_TRUE(log.holds("window::show"));
    EXPECT_TRUE(log.holds("overlay::hide"));
    EXPECT_TRUE(log.holds("capture::assist::restore_all"));
    EXPECT_FALSE(capture::sample::in_force());
    auto r = RECORDING.lock();
    ASSERT_TRUE(r->draft);
    EXPECT_EQ(r->draft->steps.size(), 2u);
    EXPECT_EQ(r->draft->removed, std::vector<std::uint64_t>{7});
    EXPECT_EQ(r->session.steps.size(), 2u) << "the session keeps its steps";
    EXPECT_EQ(r->ended_at, 66'999u);
    EXPECT_FALSE(r->unsaved);
    EXPECT_TRUE(fsys::exists(folder / "manifest.json"));
    EXPECT_EQ(PHASE.load(), Phase::stopped);
  }
}

TEST_F(LifecycleTest, AStopWhileIdleOnlyTellsTheStateAndHidesTheOverlay) {
  UsageReports reports;
  auto snapshot = stop();
  EXPECT_EQ(snapshot.state, state::SessionState{state::IdlePhase{}});
  EXPECT_EQ(event_names(), std::vector<std::string>{"session://state"});
  EXPECT_TRUE(calls_of("window::show").empty());
  EXPECT_TRUE(reports.recorded->taken().empty());
  EXPECT_EQ(calls_of("overlay::hide").size(), 1u);
}

TEST_F(LifecycleTest, AStopCancelsAnAttemptsCountIn) {
  open(Phase::stopped);
  RECORDING.lock()->attempt = Attempt{.kind = AttemptKind::Recapture, .armed = false};
  (void)stop();
  EXPECT_FALSE(RECORDING.lock()->attempt);
  EXPECT_TRUE(COUNT.cancelled);
  EXPECT_TRUE(events_named("session://review").empty());
}

TEST_F(LifecycleTest, ADiscardDeletesTheFolderAndASecondAnswersIdle) {
  const fsys::path folder = open(Phase::stopped, {recorded(0, 0)});
  {
    auto r = RECORDING.lock();
    r->draft = draft::Draft::of_stopped(folder, r->session.steps, {});
  }
  DROPPED_CLICKS = 3;
  auto first = discard_now(app());
  EXPECT_EQ(first.session.state, state::SessionState{state::IdlePhase{}});
  EXPECT_EQ(first.session.droppedClicks, 0u);
  EXPECT_EQ(first.problem, std::nullopt);
  EXPECT_FALSE(fsys::exists(folder));
  EXPECT_EQ(event_names(), std::vector<std::string>{"session://state"});
  EXPECT_TRUE(log_.holds("capture::typing::uninstall dropping"));
  EXPECT_TRUE(log_.holds("overlay::hide"));
  EXPECT_TRUE(log_.holds("window::hide"));
  EXPECT_FALSE(RECORDING.lock()->draft);

  auto second = discard_now(app());
  EXPECT_EQ(second.session, first.session);
  EXPECT_EQ(second.problem, std::nullopt);
  EXPECT_EQ(base::json::to_value(second)["problem"], nullptr);
}

TEST_F(LifecycleTest, ADiscardWhoseFolderStaysTellsWhyAndIsIdleAnyway) {
  const fsys::path folder = open(Phase::recording, {recorded(0, 0)});
  base::files::HookedFs failing([&](Op op, std::string_view path) {
    return (op == Op::rmdir || op == Op::unlink) && fsys::path(path).parent_path() == folder.parent_path()
               ? EACCES
               : 0;
  });
  auto scoped = base::files::fs_seam().scoped(failing);
  auto outcome = discard_now(app());
  ASSERT_TRUE(outcome.problem);
  EXPECT_FALSE(outcome.problem->empty());
  EXPECT_EQ(outcome.session.state, state::SessionState{state::IdlePhase{}});
  EXPECT_EQ(PHASE.load(), Phase::idle);
  EXPECT_FALSE(RECORDING.lock()->store);
}

TEST_F(LifecycleTest, ADiscardDuringAnAttemptsCountInIsAStop) {
  const fsys::path folder = open(Phase::stopped);
  RECORDING.lock()->attempt = Attempt{.kind = AttemptKind::After, .armed = false};
  auto outcome = discard_now(app());
  EXPECT_EQ(outcome.problem, std::nullopt);
  EXPECT_TRUE(fsys::exists(folder)) << "nothing deleted";
  EXPECT_EQ(outcome.session.state, state::SessionState{state::StoppedPhase{0}});
  EXPECT_TRUE(COUNT.cancelled);
}

TEST_F(LifecycleTest, ADrainThatThrowsGivesTheCommandsFallbackAndClearsDraining) {
  open(Phase::recording);
  capture::step::set_drain_hook([] { throw std::runtime_error("the pipeline broke"); });
  auto answer = invoke_from("home", "stop_session");
  ASSERT_TRUE(answer && std::holds_alternative<shell::OrderedJson>(*answer));
  EXPECT_EQ(std::get<shell::OrderedJson>(*answer)["state"]["phase"], "recording");
  EXPECT_FALSE(capture::step::DRAINING);
  capture::step::set_drain_hook({});
  answer = invoke_from("home", "stop_session");
  EXPECT_EQ(std::get<shell::OrderedJson>(*answer)["state"]["phase"], "stopped") << "TURN was let go";
}

}  // namespace
}  // namespace recorder_core::session::recording
