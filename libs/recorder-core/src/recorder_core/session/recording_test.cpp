#include "recorder_core/session/recording.hpp"

#include <gtest/gtest.h>

#include "base/testing/expected.hpp"
#include "recorder_core/capture/step.hpp"
#include "recorder_core/language/language.hpp"
#include "recorder_core/session/recording/internal/test_fixture.hpp"
#include "recorder_core/words/words.hpp"

namespace recorder_core::session::recording {
namespace {

using base::testing::HoldsValue;
using testing::recorded;
using testing::SessionTest;
namespace json = base::json;
namespace fsys = std::filesystem;

std::string text_of(const SessionSnapshot& s) { return json::write(json::to_ordered(s)).value(); }
std::string text_of(const json::Ordered& v) { return json::write(v).value(); }

constexpr std::string_view kIdle =
    R"({"state":{"phase":"idle"},"droppedClicks":0,"droppedBy":{"behind":0,"noScreenshot":0,"notRedacted":0,)"
    R"("redactionBehind":0,"notSaved":0,"afterStop":0,"notAllowed":0,"asAdministrator":0},"ignoredClicks":0,)"
    R"("folder":null,"bytes":0,"endedBecause":null,"damaged":null,"unsaved":false,"removedWhileRecording":0,)"
    R"("waitingForMacos":false,"editing":false,"recapturing":null,"adding":false,"armed":false,)"
    R"("recaptured":null,"place":null})";

class SnapshotTest : public SessionTest {};

TEST_F(SnapshotTest, AFreshProcessAnswersTheIdleSnapshotWithEveryKey) {
  auto answer = invoke("session_state");
  ASSERT_TRUE(answer && std::holds_alternative<shell::OrderedJson>(*answer));
  EXPECT_EQ(text_of(std::get<shell::OrderedJson>(*answer)), kIdle);
  EXPECT_EQ(text_of(current()), kIdle);
}

TEST_F(SnapshotTest, TheSessionStepsAreTheDraftsOrElseTheSessions) {
  auto steps_answer = [&] {
    auto answer = invoke("session_steps");
    EXPECT_TRUE(answer && std::holds_alternative<shell::OrderedJson>(*answer));
    std::vector<std::uint64_t> seqs;
    for (const auto& s : std::get<shell::OrderedJson>(*answer)) seqs.push_back(s["seq"].get<std::uint64_t>());
    return seqs;
  };
  EXPECT_EQ(steps_answer(), std::vector<std::uint64_t>{});
  open(Phase::recording, {recorded(0, 3), recorded(1, 8)});
  EXPECT_EQ(steps_answer(), (std::vector<std::uint64_t>{3, 8}));
  {
    auto r = RECORDING.lock();
    r->draft = draft::Draft::of_stopped(r->store->folder(), {recorded(0, 5)}, {});
  }
  EXPECT_EQ(steps_answer(), std::vector<std::uint64_t>{5});
  auto answer = invoke("session_steps");
  EXPECT_NE(text_of(std::get<shell::OrderedJson>(*answer)).find(R"("nameOverride":null)"), std::string::npos);
}

TEST_F(SnapshotTest, StepCountFollowsThePhaseTheDraftAndTheAttempt) {
  struct Case {
    const char* why;
    Phase phase;
    std::size_t session_steps;
    std::optional<std::size_t> draft_steps;
    bool attempt;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"idle", Phase::idle, 0, std::nullopt, false, R"({"phase":"idle"})"},
      {"recording counts the session's steps", Phase::recording, 3, std::nullopt, false,
       R"({"phase":"recording","startedAt":1000,"stepCount":3,"paused":true})"},
      {"an attempt recording into a draft counts the draft", Phase::recording, 1, 5, true,
       R"({"phase":"recording","startedAt":1000,"stepCount":5,"paused":true})"},
      {"a draft without an attempt does not", Phase::recording, 1, 5, false,
       R"({"phase":"recording","startedAt":1000,"stepCount":1,"paused":true})"},
      {"stopped counts the draft", Phase::stopped, 2, 4, false, R"({"phase":"stopped","stepCount":4})"},
      {"stopped without a draft counts the session", Phase::stopped, 2, std::nullopt, false,
       R"({"phase":"stopped","stepCount":2})"},
  };
  for (const auto& c : cases) {
    Recording r;
    r.session.phase = c.phase;
    r.session.paused = true;
    r.session.started_at = 1000;
    for (std::size_t i = 0; i < c.session_steps; ++i) r.session.steps.push_back(recorded(i, i));
    if (c.draft_steps) {
      r.draft.emplace();
      for (std::size_t i = 0; i < *c.draft_steps; ++i)
        r.draft->steps.push_back(draft::DraftStep::of(recorded(i, i)));
    }
    if (c.attempt) r.attempt = Attempt{.kind = AttemptKind::Recapture};
    EXPECT_EQ(json::write(json::to_ordered(snapshot(r).state)).value(), c.want) << c.why;
  }
}

// A draft of steps A (seq 10, two text steps 11 and 12), B (seq 20, none), C (seq 30, one).
draft::Draft abc() {
  draft::Draft d;
  auto step = [](std::uint64_t index, std::uint64_t seq, std::vector<std::uint64_t> texts) {
    draft::DraftStep s = draft::DraftStep::of(recorded(index, seq));
    for (auto t : texts) s.after.push_back(extras::TextStep{.seq = t, .title = "Then"});
    return s;
  };
  d.steps = {step(0, 10, {11, 12}), step(1, 20, {}), step(2, 30, {31})};
  return d;
}

TEST_F(SnapshotTest, ThePlaceOfAnAttemptsStepAmongStepsAndTextSteps) {
  using K = AttemptKind;
  struct Case {
    const char* why;
    Attempt attempt;
    bool draft;
    std::optional<Place> want;
  };
  const std::vector<Case> cases = {
      {"recapture of B", {.kind = K::Recapture, .anchor_seq = 20}, true, Place{4, 6}},
      {"after B keeping none", {.kind = K::After, .anchor_seq = 20, .at = 0}, true, Place{5, 7}},
      {"after A keeping 5 of its 2 text steps",
       {.kind = K::After, .anchor_seq = 10, .at = 5},
       true,
       Place{4, 7}},
      {"at the start", {.kind = K::AtStart}, true, Place{1, 7}},
      {"in place of A's second text step",
       {.kind = K::After, .anchor_seq = 10, .replaces_text = true, .number = 12, .at = 1},
       true,
       Place{3, 6}},
      {"a text step that is not there",
       {.kind = K::After, .anchor_seq = 10, .replaces_text = true, .number = 99},
       true,
       std::nullopt},
      {"a step without text steps to replace",
       {.kind = K::After, .anchor_seq = 20, .replaces_text = true, .number = 31},
       true,
       std::nullopt},
      {"the anchor step is gone", {.kind = K::After, .anchor_seq = 77}, true, std::nullopt},
      {"a recaptured step that is gone", {.kind = K::Recapture, .anchor_seq = 77}, true, std::nullopt},
      {"no draft", {.kind = K::AtStart}, false, std::nullopt},
  };
  for (const auto& c : cases) {
    Recording r;
    if (c.draft) r.draft = abc();
    r.attempt = c.attempt;
    SessionSnapshot s = snapshot(r);
    EXPECT_EQ(s.place, c.want) << c.why;
    const bool recapture = c.attempt.kind == K::Recapture;
    EXPECT_EQ(s.recapturing, recapture ? std::optional(c.attempt.anchor_seq) : std::nullopt) << c.why;
    EXPECT_EQ(s.adding, !recapture) << c.why;
  }
}

TEST_F(SnapshotTest, TheOtherKeysComeFromTheRecordingAndTheAtomics) {
  const fsys::path odd_root = dir_ / "caf\xe9" / "sessions.noindex";
  fsys::create_directories(odd_root.parent_path());
  auto store = store::SessionStore::create(odd_root);
  ASSERT_TRUE(store);
  const std::string id = store->folder().filename().string();
  Recording r;
  r.store.emplace(std::move(*store));
  r.ended_because = EndReason::sizeCeiling;
  r.damaged = manifest::Unreadable::newer;
  r.unsaved = true;
  r.session.removed = {4, 6};
  r.copy = "guide-1";
  r.attempt = Attempt{.kind = AttemptKind::After, .armed = true};
  r.kept_step = draft::DraftStep::of(recorded(0, 3));
  r.recaptured_seq = 9;
  DROPPED_CLICKS = 4;
  dropped_by(DropReason::notSaved) = 3;
  dropped_by(DropReason::asAdministrator) = 1;
  IGNORED_CLICKS = 2;
  RECORDED_BYTES = 12345;
  capture::step::ASKING = true;
  SessionSnapshot s = snapshot(r);
  EXPECT_EQ(s.folder, (dir_ / "caf\xef\xbf\xbd" / "sessions.noindex" / id).string())
      << "invalid UTF-8 replaced";
  EXPECT_EQ(s.droppedClicks, 4u);
  EXPECT_EQ(s.droppedBy, (DropCounts{.notSaved = 3, .asAdministrator = 1}));
  EXPECT_EQ(s.ignoredClicks, 2u);
  EXPECT_EQ(s.bytes, 12345u);
  EXPECT_EQ(s.endedBecause, EndReason::sizeCeiling);
  EXPECT_EQ(s.damaged, manifest::Unreadable::newer);
  EXPECT_TRUE(s.unsaved);
  EXPECT_EQ(s.removedWhileRecording, 2u);
  EXPECT_TRUE(s.waitingForMacos);
  EXPECT_TRUE(s.editing);
  EXPECT_TRUE(s.armed);
  EXPECT_TRUE(s.adding);
  EXPECT_EQ(s.recaptured, 9u);
  const std::string text = text_of(s);
  EXPECT_NE(text.find(R"("endedBecause":"sizeCeiling","damaged":"newer","unsaved":true)"), std::string::npos)
      << text;
}

TEST(EndReasons, ReadByNameAnUnknownOneAsOther) {
  struct Case {
    std::string text;
    std::optional<EndReason> want;  // none: refused
  };
  const std::vector<Case> cases = {
      {R"("diskFull")", EndReason::diskFull},
      {R"({"interrupted": null})", EndReason::interrupted},
      {R"("paused")", EndReason::other},
      {R"("")", EndReason::other},
      {"3", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = read_end_reason(json::parse(c.text).value());
    if (c.want) {
      EXPECT_THAT(got, HoldsValue(*c.want)) << c.text;
    } else {
      EXPECT_FALSE(got) << c.text;
    }
  }
}

TEST(EndReasons, EachHasItsTrayWordInTheCatalogs) {
  const std::vector<std::pair<EndReason, std::string_view>> words = {
      {EndReason::stepCeiling, "It reached the limit on steps."},
      {EndReason::sizeCeiling, "It reached the limit on size."},
      {EndReason::diskFull, "tray.endDiskFull"},
      {EndReason::captureLost, "tray.endCaptureLost"},
      {EndReason::fellBehind, "Clicks came faster than they could be captured."},
      {EndReason::appNotResponding, "The app being recorded stopped responding."},
      {EndReason::saveFailed, "tray.endSaveFailed"},
      {EndReason::screenshotsFailing, "Screenshots could not be taken."},
      {EndReason::captureNotAllowed, "tray.endNotAllowed"},
      {EndReason::windowClosed, "The window being recorded was closed."},
      {EndReason::appQuit, "The app being recorded quit."},
      {EndReason::displayDisconnected, "The display being recorded was disconnected."},
      {EndReason::recaptured, "The new screenshot is ready to review."},
      {EndReason::interrupted, "tray.endInterrupted"},
      {EndReason::other, "It ended on its own."},
  };
  ASSERT_EQ(words.size(), 15u);
  for (const auto& [reason, english] : words) {
    const std::string_view key = tray_word(reason);
    EXPECT_TRUE(key.starts_with("tray.end")) << code(reason);
    for (auto language : {language::Language::en, language::Language::de, language::Language::fr,
                          language::Language::es, language::Language::it}) {
      EXPECT_TRUE(words::CATALOGS[language].contains(key)) << key;
    }
    // Words with system words in them are checked by their key alone.
    if (!english.starts_with("tray.")) {
      EXPECT_EQ(words::t_in(key, language::Language::en), english) << key;
    }
  }
}

TEST(DropCountsJson, AMissingCountReadsAsZero) {
  auto counts = json::decode<DropCounts>(R"({"behind":3,"later":9})");
  EXPECT_THAT(counts, HoldsValue(DropCounts{.behind = 3}));
  EXPECT_EQ(json::write(json::to_ordered(DropCounts{.behind = 3})).value(),
            R"({"behind":3,"noScreenshot":0,"notRedacted":0,"redactionBehind":0,"notSaved":0,"afterStop":0,)"
            R"("notAllowed":0,"asAdministrator":0})");
  for (std::size_t i = 0; i < DROPPED_BY.size(); ++i) {
    EXPECT_EQ(base::names_table<DropReason>.entries[i].first, static_cast<DropReason>(i))
        << "indexed by its number";
  }
}

TEST_F(SnapshotTest, PausedIsMirroredOnlyWhileRecording) {
  for (Phase phase : {Phase::idle, Phase::recording, Phase::stopped}) {
    state::Session s;
    s.phase = phase;
    s.paused = true;
    mirror(s);
    EXPECT_EQ(PHASE.load(), phase);
    EXPECT_EQ(PAUSED.load(), phase == Phase::recording);
    EXPECT_EQ(under_way(), phase == Phase::recording);
  }
  mirror(state::Session{});
  COUNTING_IN = true;
  EXPECT_TRUE(under_way()) << "a count-in is under way too";
}

TEST_F(SnapshotTest, ForgettingTheRecordingLeavesTheSessionAndTheStore) {
  const fsys::path folder = open(Phase::stopped, {recorded(0, 0)});
  ATTEMPT_ARMED = true;
  {
    auto r = RECORDING.lock();
    r->ended_because = EndReason::appQuit;
    r->draft = draft::Draft{};
    r->app_version = "1.2.0";
    r->ended_at = 5;
    r->old_manifest = json::Value::object();
    r->damaged = manifest::Unreadable::damaged;
    r->upload.guideId = "g";
    r->title = "Title";
    r->zoom_enabled = false;
    r->kinds_left.bits = 3;
    r->data_masking = true;
    r->unsaved = true;
    r->burning = true;
    r->linked = manifest::Linked{};
    r->system = upload::environment::System{.os = "macos"};
    r->copy = "guide";
    r->pending_drag = PendingDrag{};
    r->pending_outcome = PendingOutcome{};
    r->attempt = Attempt{};
    r->kept_step = draft::DraftStep{};
    r->placed_seq = 2;
    forget_what_it_was(*r);
  }
  auto r = RECORDING.lock();
  Recording fresh;
  EXPECT_EQ(r->app_version, fresh.app_version);
  EXPECT_EQ(r->app_version, "1.5.1");
  EXPECT_FALSE(r->ended_because || r->draft || r->ended_at || r->old_manifest || r->damaged || r->title ||
               r->linked || r->system || r->copy || r->pending_drag || r->pending_outcome || r->attempt ||
               r->kept_step || r->placed_seq);
  EXPECT_EQ(r->upload, manifest::Upload{});
  EXPECT_TRUE(r->zoom_enabled);
  EXPECT_EQ(r->kinds_left, capture::unblurred::Unblurred{});
  EXPECT_FALSE(r->data_masking || r->unsaved || r->burning || ATTEMPT_ARMED.load());
  ASSERT_TRUE(r->store);
  EXPECT_EQ(r->store->folder(), folder);
  EXPECT_EQ(r->session.steps.size(), 1u);
}

TEST_F(SnapshotTest, TheCounterResetZeroesEveryCounter) {
  DROPPED_CLICKS = 1;
  for (auto& n : DROPPED_BY) n = 2;
  IGNORED_CLICKS = 3;
  RECORDED_BYTES = 4;
  SCREENSHOTS_FAILED = 5;
  reset_counters();
  EXPECT_EQ(text_of(current()), kIdle);
  EXPECT_EQ(SCREENSHOTS_FAILED.load(), 0u);
}

TEST_F(SnapshotTest, WaitingChangedTellsEveryWindow) {
  capture::step::ASKING = true;
  waiting_changed(app());
  auto states = events_named("session://state");
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0].payload["waitingForMacos"], true);
  auto sent = headless_->events_of("main");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].event, "session://state");
}

TEST(KeptWords, LookedUpOnceAndKeptAcrossALanguageChange) {
  const std::string& first = STOPPED_IN_THE_WAY.text();
  const std::string copy = first;
  bool known = false;
  for (auto language : {language::Language::en, language::Language::de, language::Language::fr,
                        language::Language::es, language::Language::it}) {
    known = known || words::t_in("capture.stoppedInTheWay", language) == copy;
  }
  EXPECT_TRUE(known) << copy;
  language::IN_USE.reset_for_tests();
  language::IN_USE.set(words::t_in("capture.stoppedInTheWay", language::Language::de) == copy
                           ? language::Language::fr
                           : language::Language::de);
  EXPECT_EQ(&STOPPED_IN_THE_WAY.text(), &first);
  EXPECT_EQ(STOPPED_IN_THE_WAY.text(), copy);
  language::IN_USE.reset_for_tests();
  EXPECT_EQ(WORKER_FAILED.key(), "capture.workerFailed");
  EXPECT_EQ(NOTHING_TO_RECAPTURE.key(), "capture.nothingToRecapture");
}

TEST(Outcomes, TaggedAnswersOfAStartAndADiscard) {
  auto text = [](const auto& v) { return json::write(json::to_ordered(v)).value(); };
  EXPECT_EQ(text(StartOutcome{Refused{"No."}}), R"({"outcome":"refused","message":"No."})");
  EXPECT_EQ(
      text(StartOutcome{NotReady{
          readiness::Blocked{{readiness::Grant::screenRecording, readiness::Grant::accessibility}}}}),
      R"({"outcome":"notReady","readiness":{"status":"blocked","missing":["screenRecording","accessibility"]}})");
  EXPECT_EQ(text(StartOutcome{NotReady{readiness::NeedsRestart{}}}),
            R"({"outcome":"notReady","readiness":{"status":"needsRestart"}})");
  EXPECT_EQ(text(StartOutcome{Started{}}), R"({"outcome":"started","session":)" + std::string(kIdle) + "}");
  EXPECT_EQ(text(DiscardOutcome{{}, "busy"}),
            R"({"session":)" + std::string(kIdle) + R"(,"problem":"busy"})");
  EXPECT_EQ(text(ClickDropped{DropReason::afterStop, 2, 1}),
            R"({"reason":"afterStop","droppedClicks":2,"ignoredClicks":1})");
  const std::string step = text(StepRecorded{recorded(0, 4), 1, 2, 3});
  EXPECT_TRUE(step.starts_with(R"({"step":{"index":0,"seq":4,)")) << step;
  EXPECT_TRUE(step.ends_with(R"(},"droppedClicks":1,"ignoredClicks":2,"bytes":3})")) << step;
}

}  // namespace
}  // namespace recorder_core::session::recording
