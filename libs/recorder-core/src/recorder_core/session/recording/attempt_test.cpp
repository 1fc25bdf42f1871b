#include "recorder_core/session/recording/attempt.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "recorder_core/capture/resolution.hpp"
#include "recorder_core/capture/unblurred.hpp"
#include "recorder_core/flyout.hpp"
#include "recorder_core/host.hpp"
#include "recorder_core/preferences/preferences.hpp"
#include "recorder_core/session/recording/feedback.hpp"
#include "recorder_core/session/recording/internal/test_fixture.hpp"
#include "recorder_core/session/recording/start.hpp"
#include "recorder_core/session/recording/steps.hpp"
#include "recorder_core/session/recording/stop.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "recorder_core/window.hpp"

namespace recorder_core::session::recording {
namespace {

using namespace std::chrono_literals;
using base::test_files::plant;
using shell::Json;
using testing::captured;
using testing::recorded;
using testing::SessionTest;
namespace fsys = std::filesystem;

// Links handed back, as the host's links see them.
class GivenBack : public host::Links {
 public:
  void give_back(shell::App& app, manifest::Linked linked) override {
    (void)app;
    std::lock_guard lock(mutex_);
    given.push_back(std::move(linked));
  }
  std::vector<manifest::Linked> given;

 private:
  std::mutex mutex_;
};

class AttemptTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    host::Host h = host::Host::none();
    auto made = std::make_unique<GivenBack>();
    links_ = made.get();
    h.links = std::move(made);
    scoped_host_.emplace(host::host_seam().scoped(std::make_shared<const host::Host>(std::move(h))));
  }
  void TearDown() override {
    SessionTest::TearDown();
    scoped_host_.reset();
  }

  // A stopped recording with a draft of steps with these seqs, their frames in its folder;
  // the first step holds the text steps 20 and 21.
  void stopped(std::vector<std::uint64_t> seqs = {0, 1, 2}) {
    std::vector<state::SessionStep> steps;
    for (std::size_t i = 0; i < seqs.size(); ++i) steps.push_back(recorded(i, seqs[i]));
    folder_ = open(Phase::stopped, steps);
    auto r = RECORDING.lock();
    for (auto& step : r->session.steps) {
      step.frame_file = folder_ / store::frame_name(step.seq);
      plant(step.frame_file, "RIFF");
    }
    r->draft = draft::Draft::of_stopped(folder_, r->session.steps, {});
    if (!r->draft->steps.empty()) r->draft->steps[0].after = {{.seq = 20, .title = "Then"}, {.seq = 21, .title = "Last"}};
  }
  std::optional<shell::Answer> call(const std::string& command, Json args = Json::object()) {
    return invoke_from("main", command, std::move(args));
  }
  static std::string outcome_of(const std::optional<shell::Answer>& answer) {
    const auto& json = std::get<shell::OrderedJson>(*answer);
    if (json.contains("message")) return json["message"];
    return json["outcome"];
  }
  static std::string refusal(const std::optional<shell::Answer>& answer) {
    if (const auto* r = std::get_if<shell::Rejection>(&answer.value())) return r->value.get<std::string>();
    return "";
  }
  std::vector<std::uint64_t> draft_seqs() {
    std::vector<std::uint64_t> out;
    for (const auto& step : RECORDING.lock()->draft->steps) out.push_back(step.seq);
    return out;
  }

  GivenBack* links_ = nullptr;
  std::optional<base::Seam<const host::Host>::Scoped> scoped_host_;
  fsys::path folder_;
};

const std::string kNothing = "This step can't be recaptured right now.";

TEST_F(AttemptTest, ArmingRefusesWhatCannotBeRecaptured) {
  struct Case {
    const char* why;
    std::function<void()> prepare;
    std::string command;
    Json args;
  };
  const std::vector<Case> cases = {
      {"a step past the last", [] {}, "recapture_step", {{"index", 3u}}},
      {"after a step past the last", [] {}, "record_step_here", {{"after", 3u}, {"at", 0u}}},
      {"no such text step", [] {}, "record_text_step", {{"seq", 22u}}},
      {"damaged", [] { RECORDING.lock()->damaged = manifest::Unreadable::damaged; }, "recapture_step", {{"index", 0u}}},
      {"filed into a guide", [] { RECORDING.lock()->upload.guideId = "g"; }, "recapture_step", {{"index", 0u}}},
      {"burning", [] { RECORDING.lock()->burning = true; }, "recapture_step", {{"index", 0u}}},
      {"no seq left",
       [] {
         auto r = RECORDING.lock();
         r->draft->removed.push_back(std::numeric_limits<std::uint64_t>::max());
       },
       "record_step_here", {{"after", nullptr}, {"at", 0u}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    reset_for_tests();
    fsys::remove_all(root());
    stopped();
    c.prepare();
    EXPECT_EQ(outcome_of(call(c.command, c.args)), kNothing);
    EXPECT_FALSE(RECORDING.lock()->attempt);
    EXPECT_FALSE(ATTEMPT_ARMED.load());
  }
}

TEST_F(AttemptTest, ArmingResolvesThePlace) {
  struct Case {
    const char* why;
    std::string command;
    Json args;
    Attempt attempt;
    std::optional<Place> place;
  };
  const std::vector<Case> cases = {
      {"recapture", "recapture_step", {{"index", 1u}},
       {.anchor = 1, .kind = AttemptKind::Recapture, .anchor_seq = 1, .number = 1}, Place{4, 5}},
      {"after a step", "record_step_here", {{"after", 0u}, {"at", 1u}},
       {.anchor = 0, .kind = AttemptKind::After, .anchor_seq = 0, .number = 0, .at = 1}, Place{3, 6}},
      {"at the start", "record_step_here", {{"after", nullptr}, {"at", 0u}}, {.kind = AttemptKind::AtStart}, Place{1, 6}},
      {"a text step", "record_text_step", {{"seq", 21u}},
       {.kind = AttemptKind::After, .anchor_seq = 0, .replaces_text = true, .number = 21, .at = 1}, Place{3, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    reset_for_tests();
    fsys::remove_all(root());
    stopped();
    clear_events();
    EXPECT_EQ(outcome_of(call(c.command, c.args)), "started");
    Attempt expected = c.attempt;
    expected.first_seq = 22;
    expected.armed = true;
    auto r = RECORDING.lock();
    ASSERT_TRUE(r->attempt);
    EXPECT_EQ(r->attempt->kind, expected.kind);
    EXPECT_EQ(r->attempt->anchor, expected.anchor);
    EXPECT_EQ(r->attempt->anchor_seq, expected.anchor_seq);
    EXPECT_EQ(r->attempt->replaces_text, expected.replaces_text);
    EXPECT_EQ(r->attempt->number, expected.number);
    EXPECT_EQ(r->attempt->at, expected.at);
    EXPECT_EQ(r->attempt->first_seq, expected.first_seq) << "past the text steps' seqs";
    EXPECT_TRUE(ATTEMPT_ARMED.load());
    EXPECT_EQ(snapshot(*r).place, c.place);
    EXPECT_EQ(events_named("session://state").size(), 1u);
  }
}

TEST_F(AttemptTest, AStepRecordedHereOnAnEmptyDraftBecomesStepZero) {
  stopped({});
  ASSERT_EQ(outcome_of(call("record_step_here", {{"after", nullptr}, {"at", 0u}})), "started");
  const StartOutcome outcome = started_through_count_in();
  ASSERT_TRUE(std::holds_alternative<Started>(outcome));
  EXPECT_EQ(PHASE.load(), Phase::recording);
  clear_events();
  record(app(), captured("Click Save"), "webp");
  wait_for_closers_for_tests();
  auto r = RECORDING.lock();
  EXPECT_EQ(r->session.phase, Phase::stopped);
  ASSERT_EQ(r->draft->steps.size(), 1u);
  EXPECT_EQ(r->draft->steps[0].index, 0u);
  EXPECT_EQ(r->draft->steps[0].wording.title, "Click Save");
  EXPECT_FALSE(r->attempt);
  const auto review = events_named("session://review");
  ASSERT_EQ(review.size(), 1u);
  EXPECT_EQ(review[0].payload["at"], 0);
}

TEST_F(AttemptTest, OnlyTheFirstCapturedStepIsPlaced) {
  stopped();
  {
    auto r = RECORDING.lock();
    r->attempt = Attempt{.anchor = 0, .kind = AttemptKind::After, .anchor_seq = 0, .at = 5, .first_seq = 22};
    r->session.phase = Phase::recording;
    r->session.next_seq = 22;
    for (std::uint64_t seq : {22u, 23u}) {
      state::SessionStep step = recorded(r->session.steps.size(), seq);
      step.frame_file = folder_ / store::frame_name(seq);
      plant(step.frame_file, "RIFF");
      r->session.steps.push_back(step);
    }
    mirror(r->session);
  }
  stop_in_turn(std::unique_lock(TURN), app(), std::nullopt);
  EXPECT_EQ(draft_seqs(), (std::vector<std::uint64_t>{0, 22, 1, 2}));
  auto r = RECORDING.lock();
  EXPECT_EQ(r->draft->removed, std::vector<std::uint64_t>{23});
  EXPECT_FALSE(fsys::exists(folder_ / store::frame_name(23)));
  EXPECT_TRUE(fsys::exists(folder_ / store::frame_name(22)));
  EXPECT_EQ(r->draft->steps[0].after.size(), 2u) << "`at` past its text steps keeps them all";
  EXPECT_EQ(r->session.steps.size(), 3u);
  EXPECT_FALSE(r->placed_seq);
  EXPECT_EQ(events_named("session://review").back().payload["at"], 1);
}

TEST_F(AttemptTest, ARecapturedStepIsKeptForUndoAndUndone) {
  stopped();
  {
    auto r = RECORDING.lock();
    r->attempt = Attempt{.anchor = 1, .kind = AttemptKind::Recapture, .anchor_seq = 1, .first_seq = 22};
    r->session.phase = Phase::recording;
    state::SessionStep step = recorded(3, 22, "Click Save");
    step.frame_file = folder_ / store::frame_name(22);
    plant(step.frame_file, "RIFF");
    r->session.steps.push_back(step);
  }
  stop_in_turn(std::unique_lock(TURN), app(), std::nullopt);
  EXPECT_EQ(draft_seqs(), (std::vector<std::uint64_t>{0, 22, 2}));
  {
    auto r = RECORDING.lock();
    ASSERT_TRUE(r->kept_step);
    EXPECT_EQ(r->kept_step->seq, 1u);
    EXPECT_EQ(snapshot(*r).recaptured, 22u);
  }
  auto undone = call("undo_recapture");
  ASSERT_EQ(refusal(undone), "");
  EXPECT_EQ(draft_seqs(), (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_FALSE(fsys::exists(folder_ / store::frame_name(22)));
  EXPECT_EQ(refusal(call("undo_recapture")), "nothingToEdit");
}

TEST_F(AttemptTest, ARefusedOrThrowingUndoLeavesTheKeptStep) {
  stopped();
  auto keep = [this] {
    auto r = RECORDING.lock();
    draft::DraftStep kept = draft::DraftStep::of(recorded(1, 9));
    kept.frame_file = folder_ / store::frame_name(9);
    r->kept_step = kept;
    r->recaptured_seq = 1;
  };
  keep();
  RECORDING.lock()->recaptured_seq = 77;
  EXPECT_EQ(refusal(call("undo_recapture")), "noSuchStep");
  EXPECT_TRUE(RECORDING.lock()->kept_step);
  EXPECT_EQ(RECORDING.lock()->recaptured_seq, 77u);

  keep();
  base::files::HookedFs throwing([](base::files::Op op, std::string_view path) -> int {
    if (op == base::files::Op::unlink && path.ends_with(store::frame_name(1))) throw std::runtime_error("x");
    return 0;
  });
  auto scoped = base::files::fs_seam().scoped(throwing);
  EXPECT_EQ(refusal(call("undo_recapture")), std::string(commands::kThrownRefusal));

  // Keeping deletes the replaced step's frame on the way.
  keep();
  RECORDING.lock()->kept_step->frame_file = folder_ / store::frame_name(1);
  EXPECT_EQ(refusal(call("keep_recapture")), std::string(commands::kThrownRefusal));
}

TEST_F(AttemptTest, ArmingAgainDropsTheKeptStep) {
  stopped();
  {
    auto r = RECORDING.lock();
    draft::DraftStep kept = draft::DraftStep::of(recorded(1, 9));
    kept.frame_file = folder_ / store::frame_name(9);
    plant(kept.frame_file, "RIFF");
    r->kept_step = kept;
    r->recaptured_seq = 1;
  }
  ASSERT_EQ(outcome_of(call("recapture_step", {{"index", 0u}})), "started");
  EXPECT_FALSE(fsys::exists(folder_ / store::frame_name(9)));
  EXPECT_EQ(RECORDING.lock()->draft->removed, std::vector<std::uint64_t>{9});
  ASSERT_EQ(outcome_of(call("recapture_step", {{"index", 0u}})), kNothing) << "one is armed already";
  EXPECT_EQ(refusal(call("undo_recapture")), "nothingToEdit");
}

TEST_F(AttemptTest, KeepingWithNothingPendingAnswersTheSteps) {
  stopped();
  auto kept = call("keep_recapture");
  ASSERT_EQ(refusal(kept), "");
  EXPECT_EQ(std::get<shell::OrderedJson>(*kept).size(), 3u);
}

TEST_F(AttemptTest, AStopDuringTheCountInAnswersStarted) {
  stopped();
  ASSERT_EQ(outcome_of(call("recapture_step", {{"index", 2u}})), "started");
  clear_events();
  const StartOutcome outcome = started_through_count_in([this] { stop_in_turn(std::unique_lock(TURN), app(), std::nullopt); });
  ASSERT_TRUE(std::holds_alternative<Started>(outcome));
  EXPECT_EQ(std::get<Started>(outcome).session.state, (state::SessionState{state::StoppedPhase{3}}));
  EXPECT_FALSE(COUNTING_IN.load());
  EXPECT_EQ(PHASE.load(), Phase::stopped);
  EXPECT_EQ(events_named("session://review").back().payload["at"], 2);
  EXPECT_FALSE(RECORDING.lock()->attempt);
}

// A clock whose waits throw once a count-in has been told, as a broken clock would.
class BreaksInTheCountIn : public base::clock::VirtualClock {
 public:
  explicit BreaksInTheCountIn(std::function<bool()> counting) : counting_(std::move(counting)) {}
  bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv,
                  base::clock::Instant deadline) override {
    if (counting_()) throw std::runtime_error("the clock broke");
    return VirtualClock::wait_until(lock, cv, deadline);
  }

 private:
  std::function<bool()> counting_;
};

TEST_F(AttemptTest, ACountInThatThrowsLeavesNeitherTheCountInNorTheAttemptBehind) {
  struct Case {
    const char* meaning;
    std::function<void()> start;
  };
  const std::vector<Case> cases = {
      {"the attempt started itself", [this] { EXPECT_THROW(recapture_now(app()), std::runtime_error); }},
      {"a start of the page's",
       [this] {
         EXPECT_EQ(outcome_of(invoke_from("home", "start_session")), WORKER_FAILED.text());
       }},
  };
  for (const auto& c : cases) {
    reset_for_tests();
    clear_events();
    stopped();
    ASSERT_EQ(outcome_of(call("recapture_step", {{"index", 2u}})), "started") << c.meaning;
    {
      BreaksInTheCountIn broken([this] { return !events_named("session://countdown").empty(); });
      auto scoped = clock_seam().scoped(broken);
      c.start();
    }
    EXPECT_FALSE(COUNTING_IN.load()) << c.meaning;
    EXPECT_FALSE(RECORDING.lock()->attempt) << c.meaning;
    EXPECT_EQ(outcome_of(call("recapture_step", {{"index", 2u}})), "started")
        << c.meaning << ": the step can be recaptured again";
  }
}

TEST_F(AttemptTest, ACountInThatRunsOutRecords) {
  const capture::unblurred::Unblurred kinds = capture::unblurred::Unblurred::of({capture::unblurred::SWITCHED[0]});
  preferences::change(app(), [&](preferences::Preferences& p) {
    p.unblurred = kinds;
    p.fullResolution = true;
  });
  stopped();
  ASSERT_EQ(outcome_of(call("recapture_step", {{"index", 2u}})), "started");
  const StartOutcome outcome = started_through_count_in();
  preferences::reset_for_tests();
  ASSERT_TRUE(std::holds_alternative<Started>(outcome));
  EXPECT_EQ(capture::unblurred::IN_FORCE.load(), kinds);
  EXPECT_TRUE(capture::resolution::IN_FORCE.load());
  EXPECT_TRUE(flyout::FOR_RECAPTURE.load());
  auto r = RECORDING.lock();
  EXPECT_EQ(r->session.phase, Phase::recording);
  EXPECT_EQ(r->session.next_seq, 22u);
  ASSERT_TRUE(r->attempt);
  EXPECT_FALSE(r->attempt->armed);
  EXPECT_FALSE(ATTEMPT_ARMED.load());
}

TEST_F(AttemptTest, ShowingTheReviewLetsAnArmedAttemptGo) {
  stopped();
  ASSERT_EQ(outcome_of(call("recapture_step", {{"index", 0u}})), "started");
  clear_events();
  window::show(app());
  EXPECT_FALSE(RECORDING.lock()->attempt);
  EXPECT_FALSE(ATTEMPT_ARMED.load());
  EXPECT_EQ(events_named("session://state").size(), 1u);
}

TEST_F(AttemptTest, CancelShowsTheReviewAtTheAnchorOnlyWhenArmed) {
  stopped();
  EXPECT_EQ(invoke_from("home", "cancel_attempt"), shell::Answer(Json(nullptr)));
  EXPECT_TRUE(events().empty());
  ASSERT_EQ(outcome_of(call("recapture_step", {{"index", 1u}})), "started");
  clear_events();
  EXPECT_EQ(invoke_from("home", "cancel_attempt"), shell::Answer(Json(nullptr)));
  ASSERT_EQ(events_named("session://review").size(), 1u);
  EXPECT_EQ(events_named("session://review")[0].payload["at"], 1);
  EXPECT_FALSE(RECORDING.lock()->attempt);
}

TEST_F(AttemptTest, RetakeGivesTheLinkBackOnlyAfterACleanDiscard) {
  for (bool clean : {true, false}) {
    SCOPED_TRACE(clean ? "clean" : "the folder stays");
    reset_for_tests();
    links_->given.clear();
    stopped();
    manifest::Linked linked;
    linked.guideId = "g-1";
    linked.recapture = manifest::Recapture{.stepId = "s-1", .stepTitle = "Open", .number = 2};
    RECORDING.lock()->linked = linked;
    base::files::HookedFs failing([&](base::files::Op op, std::string_view path) {
      return !clean && op == base::files::Op::rmdir && path.find(folder_.filename().string()) != std::string::npos
                 ? EIO
                 : 0;
    });
    auto scoped = base::files::fs_seam().scoped(failing);
    auto answer = call("retake_recapture");
    const auto& json = std::get<shell::OrderedJson>(*answer);
    EXPECT_EQ(json["problem"].is_null(), clean);
    EXPECT_EQ(links_->given.size(), clean ? 1u : 0u);
  }
}

TEST(DraftRecapture, KeepsWhatTheUserMadeOfTheStep) {
  struct Case {
    const char* why;
    std::optional<std::string> name;
    std::string new_title;
    std::optional<std::string> shown_name;
  };
  const std::vector<Case> cases = {
      {"new words keep the name the user saw", std::nullopt, "Click Save", "Click OK"},
      {"the same words need no name", std::nullopt, "Click OK", std::nullopt},
      {"a name given stays", "Send it", "Click Save", "Send it"},
  };
  for (const Case& c : cases) {
    draft::Draft d;
    d.steps = {draft::DraftStep::of(recorded(0, 0)), draft::DraftStep::of(recorded(1, 5, "Click OK"))};
    d.steps[1].nameOverride = c.name;
    d.steps[1].descriptionOverride = "Why";
    d.steps[1].notes = {{.text = "Mind"}};
    d.steps[1].after = {{.seq = 9, .title = "Then"}};
    d.steps[1].annotations = {{}};
    auto old = d.recapture(5, recorded(7, 22, c.new_title));
    ASSERT_TRUE(old) << c.why;
    EXPECT_EQ(old->seq, 5u) << c.why;
    const draft::DraftStep& s = d.steps[1];
    EXPECT_EQ(s.seq, 22u) << c.why;
    EXPECT_EQ(s.index, 1u) << c.why;
    EXPECT_EQ(s.nameOverride, c.shown_name) << c.why;
    EXPECT_EQ(s.descriptionOverride, "Why") << c.why;
    EXPECT_EQ(s.notes.size(), 1u) << c.why;
    EXPECT_EQ(s.after.size(), 1u) << c.why;
    EXPECT_TRUE(s.annotations.empty()) << c.why;
  }
  draft::Draft d;
  d.steps = {draft::DraftStep::of(recorded(0, 0))};
  EXPECT_FALSE(d.recapture(3, recorded(0, 9)));
  EXPECT_EQ(d.steps[0].seq, 0u);
}

}  // namespace
}  // namespace recorder_core::session::recording
