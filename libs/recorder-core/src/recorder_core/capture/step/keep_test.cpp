#include "recorder_core/capture/step/keep.hpp"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "recorder_core/capture/step/internal/pipeline_fixture.hpp"
#include "recorder_core/capture/target/platform/fake.hpp"
#include "recorder_core/capture/windows/platform.hpp"

namespace recorder_core::capture::step {
namespace {

using Kind = frame::CaptureError::Kind;
using redact::Mark;
using redact::MarkKind;
namespace rec = session::recording;

const std::string kFirst = "0123456789abcdef0123456789abcdef";
const std::string kSecond = "fedcba9876543210fedcba9876543210";

frame::Grabbed grabbed() {
  frame::Grabbed g;
  g.pixels.assign(std::size_t(200) * 100 * 4, 120);
  g.width = 200;
  g.height = 100;
  g.bounds = {100, 50, 100, 50};
  g.scale = 2;
  return g;
}

element::Read control(std::string role, std::optional<std::string> name, std::int32_t pid,
                      std::optional<Rect> bounds = Rect{120, 60, 20, 10}) {
  element::Read read;
  element::Found found;
  found.info.role = role;
  found.info.name = name;
  found.info.bounds = bounds;
  found.subject.role = role::of_ax(role);
  found.subject.text = name;
  read.found = found;
  read.pid = pid;
  return read;
}

struct Recorded {
  CapturedStep step;
  std::string frame;
};

class KeepTest : public pipeline_testing::PipelineFixture {
 protected:
  void SetUp() override {
    PipelineFixture::SetUp();
    fake_->read_text = [](const frame::Grabbed&) -> ocr::Answer { return std::vector<ocr::Line>{}; };
    fake_->redact = [this](frame::Grabbed g, std::vector<ocr::Line>, std::span<const Rect>,
                           unblurred::Unblurred switches) -> std::expected<redact::Redacted, ocr::Unread> {
      ++redactions_;
      if (during_redaction_) during_redaction_();
      if (refuse_) return std::unexpected(ocr::Unread{});
      return redact::Redacted{std::move(g), marks_, {}, switches};
    };
    fake_->record = [this](const shell::App&, const CapturedStep& step, std::string_view frame) {
      recorded_.push_back({step, std::string(frame)});
    };
    fake_->take_over = [this](const shell::App&, const CapturedStep& step, std::string_view,
                              session::state::Joining joining) {
      joinings_.push_back(joining);
      if (!take_over_) return false;
      taken_over_.push_back(step);
      return true;
    };
    fake_->upgrade_last = [this](const shell::App&, double, double, const session::state::Press& press,
                                 std::uint64_t) {
      upgrades_.push_back(press.count);
      return upgrade_;
    };
    fake_->watch_switch = [this](const shell::App&, std::int32_t pid, std::uint64_t, bool on, double, double) {
      watched_.emplace_back(pid, on);
    };
    fake_->recorded = [this](bool, std::int32_t pid, std::optional<std::string>, std::uint64_t, double, double) {
      checked_.push_back(pid);
    };
    fake_->element_at = [this](std::optional<std::int32_t> pid, double, double) {
      element::Read read = reading_;
      if (!read.pid) read.pid = pid;
      return read;
    };
  }

  Picture picture(std::expected<frame::Grabbed, frame::CaptureError> shot = grabbed()) {
    Picture p;
    auto [reply, answer] = one_slot<secure::Fields>();
    EXPECT_TRUE(reply.send(secure::Fields{.secure = {}, .fields = {}, .complete = true}));
    p.passwords->walks.push_back(Walk{Walk::Kind::Asked, answer});
    p.shot = std::move(shot);
    p.generation = generation();
    return p;
  }
  static std::unique_ptr<PressTaken> press(std::string id, double x = 150, double y = 70, std::uint32_t clicks = 1) {
    auto p = std::make_unique<PressTaken>();
    p->id = std::move(id);
    p->pid = 10;
    p->click = tap::Click{x, y, {}, clicks, false};
    p->captured_at = 5000;
    p->accessibility = true;
    return p;
  }
  static std::unique_ptr<TypingTaken> typing(std::string id) {
    auto t = std::make_unique<TypingTaken>();
    t->id = std::move(id);
    t->x = 130;
    t->y = 65;
    t->rect = {110, 60, 40, 10};
    t->place = Rect{110, 60, 40, 12};
    t->captured_at = 4000;
    return t;
  }
  void keep_one(std::vector<Taken> taken, std::optional<Picture> p = std::nullopt) {
    Keeping k{*app_, p ? std::move(*p) : picture(), {}, generation()};
    k.taken = std::move(taken);
    keep(std::move(k));
  }
  static std::vector<Taken> gestures(std::unique_ptr<PressTaken> p) {
    std::vector<Taken> out;
    out.emplace_back(std::move(p));
    return out;
  }
  std::vector<std::string> stored_ids() {
    std::lock_guard lock(FRAMES.mutex);
    std::vector<std::string> ids;
    for (const auto& [id, _] : FRAMES.store.frames) ids.push_back(id);
    return ids;
  }

  int redactions_ = 0;
  std::function<void()> during_redaction_;
  bool refuse_ = false;
  std::vector<Mark> marks_;
  std::vector<Recorded> recorded_;
  std::vector<CapturedStep> taken_over_;
  std::vector<session::state::Joining> joinings_;
  bool take_over_ = false;
  std::vector<std::uint32_t> upgrades_;
  bool upgrade_ = false;
  std::vector<std::pair<std::int32_t, bool>> watched_;
  std::vector<std::int32_t> checked_;
  element::Read reading_;
};

TEST_F(KeepTest, AClickBecomesAStepOnItsFrame) {
  marks_ = {Mark{MarkKind::email, 2, 4, 6, 8}};
  reading_ = control("AXButton", "Save", 10);
  keep_one(gestures(press(kFirst)));
  ASSERT_EQ(recorded_.size(), 1u);
  const CapturedStep& step = recorded_[0].step;
  EXPECT_EQ(step.id, kFirst);
  EXPECT_EQ(step.frame.url, "qxframe://localhost/" + kFirst);
  EXPECT_EQ(step.frame.boxes, marks_);
  EXPECT_EQ(step.frame.pixel_width, 200u);
  EXPECT_EQ(step.frame.area, (Rect{100, 50, 100, 50}));
  EXPECT_EQ(step.click, (tap::ClickPayload{150, 70}));
  EXPECT_DOUBLE_EQ(step.marker_x, 100) << "(150 - 100) × 2";
  EXPECT_DOUBLE_EQ(step.marker_y, 40) << "(70 - 50) × 2";
  EXPECT_DOUBLE_EQ(step.geometry.clickX, 50);
  EXPECT_DOUBLE_EQ(step.geometry.clickY, 40);
  ASSERT_TRUE(step.element);
  EXPECT_EQ(step.element->name, "Save");
  EXPECT_EQ(step.wording.action, title::Action::click);
  EXPECT_EQ(step.captured_at_ms, 5000u);
  EXPECT_TRUE(step.accessibility_granted);
  EXPECT_EQ(stored_ids(), (std::vector<std::string>{kFirst}));
  {
    std::lock_guard lock(FRAMES.mutex);
    EXPECT_EQ(view_of(FRAMES.store.find(kFirst)), recorded_[0].frame) << "the session gets the stored bytes";
  }
  EXPECT_EQ(checked_, (std::vector<std::int32_t>{10}));
  EXPECT_TRUE(dropped().empty());
  EXPECT_TRUE(closed().empty());

  const auto json = to_json(step);
  std::vector<std::string> keys;
  for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
  const std::vector<std::string> first = {"clickX", "clickY", "targetRect", "zoomRegion", "zoom", "element"};
  EXPECT_TRUE(std::equal(first.begin(), first.end(), keys.begin())) << json.dump();
  const std::vector<std::string> last = {"id",   "frame", "point", "kind", "click", "capturedAtMs",
                                         "accessibilityGranted"};
  EXPECT_TRUE(std::equal(last.rbegin(), last.rend(), keys.rbegin())) << json.dump();
  EXPECT_EQ(json["click"].dump(), R"({"x":100.0,"y":40.0})");
  EXPECT_EQ(json["point"].dump(), R"({"x":150.0,"y":70.0})");
  EXPECT_EQ(json["kind"].dump(), R"({"ctrl":false,"alt":false,"shift":false,"cmd":false,"clicks":1,"right":false})");
}

TEST_F(KeepTest, AdmissionDropsStaleAndStoppedWork) {
  struct Case {
    const char* why;
    rec::Phase phase;
    bool stale;
    std::vector<rec::DropReason> want;
  };
  const std::vector<Case> cases = {
      {"a new generation, while recording", rec::Phase::recording, true, {}},
      {"after the stop, each press once", rec::Phase::stopped, false,
       {rec::DropReason::afterStop, rec::DropReason::afterStop}},
      {"idle", rec::Phase::idle, false, {}},
  };
  for (const auto& c : cases) {
    dropped_.clear();
    rec::PHASE.store(c.phase);
    std::vector<Taken> taken;
    taken.emplace_back(typing(kSecond));
    taken.emplace_back(press(kFirst));
    taken.emplace_back(press(kFirst));
    Keeping k{*app_, picture(), std::move(taken), generation()};
    if (c.stale) discard_frames();
    keep(std::move(k));
    EXPECT_EQ(dropped(), c.want) << c.why;
    EXPECT_TRUE(recorded_.empty()) << c.why;
    EXPECT_EQ(redactions_, 0) << c.why;
    EXPECT_TRUE(stored_ids().empty()) << c.why;
  }
}

TEST_F(KeepTest, ADoubleClickTheSessionTakesMakesNoStep) {
  upgrade_ = true;
  keep_one(gestures(press(kFirst, 150, 70, 2)));
  EXPECT_EQ(upgrades_, (std::vector<std::uint32_t>{2}));
  EXPECT_TRUE(recorded_.empty());
  EXPECT_EQ(redactions_, 0);
  EXPECT_TRUE(stored_ids().empty());

  upgrade_ = false;
  keep_one(gestures(press(kSecond, 150, 70, 2)));
  ASSERT_EQ(recorded_.size(), 1u) << "declined: a step of its own";
  EXPECT_EQ(recorded_[0].step.kind.count, 2u);
  keep_one(gestures(press(kFirst)));
  EXPECT_EQ(upgrades_.size(), 2u) << "a single click is never offered";
}

TEST_F(KeepTest, APressAndItsBurstShareOneFrame) {
  reading_ = control("AXButton", "Send", 10);
  auto burst = typing(kSecond);
  burst->read = std::nullopt;
  std::vector<Taken> taken;
  taken.emplace_back(std::move(burst));
  taken.emplace_back(press(kFirst));
  Picture p = picture();
  keep_one(std::move(taken), std::move(p));
  EXPECT_EQ(redactions_, 1);
  ASSERT_EQ(recorded_.size(), 2u);
  EXPECT_EQ(recorded_[0].step.id, kSecond);
  EXPECT_EQ(recorded_[0].step.wording.action, title::Action::type);
  EXPECT_EQ(recorded_[0].step.click, (tap::ClickPayload{130, 65})) << "the field's centre";
  EXPECT_EQ(recorded_[1].step.id, kFirst);
  EXPECT_EQ(recorded_[0].frame, recorded_[1].frame);
  EXPECT_EQ(stored_ids(), (std::vector<std::string>{kSecond, kFirst}));
  ASSERT_EQ(joinings_.size(), 1u);
  EXPECT_EQ(joinings_[0].how, session::state::Joining::How::Near);
  EXPECT_EQ(checked_.size(), 1u) << "no step check for typing";
}

TEST_F(KeepTest, TypedIntoFieldsGoToTheFrameForNaming) {
  std::vector<Taken> taken;
  taken.emplace_back(typing(kSecond));
  EXPECT_EQ(typed_into(taken[0]), (std::vector<Rect>{{110, 60, 40, 10}, {110, 60, 40, 12}}));
  EXPECT_TRUE(typed_into(Taken{press(kFirst)}).empty());
  Keeping k{*app_, picture(), std::move(taken), generation()};
  keep(std::move(k));
  ASSERT_EQ(recorded_.size(), 1u);
}

TEST_F(KeepTest, ATypingStepTakesTheLastOnesPlaceWhenTheSessionLetsIt) {
  take_over_ = true;
  auto again = typing(kFirst);
  again->again = true;
  std::vector<Taken> taken;
  taken.emplace_back(std::move(again));
  keep_one(std::move(taken));
  ASSERT_EQ(joinings_.size(), 1u);
  EXPECT_EQ(joinings_[0].how, session::state::Joining::How::Same);
  EXPECT_EQ(taken_over_.size(), 1u);
  EXPECT_TRUE(recorded_.empty());
}

TEST_F(KeepTest, AStepIsRecordedAfterItsWindowListingIsOver) {
  // Recording a step may end the recording; what runs then judges the windows as they are.
  std::vector<std::uint64_t> open_when_recorded;
  fake_->record = [&](const shell::App&, const CapturedStep&, std::string_view) {
    open_when_recorded.push_back(windows::platform::SharedListing::open());
  };
  fake_->take_over = [&](const shell::App&, const CapturedStep&, std::string_view, session::state::Joining) {
    open_when_recorded.push_back(windows::platform::SharedListing::open());
    return true;
  };
  keep_one(gestures(press(kFirst)));
  std::vector<Taken> taken;
  taken.emplace_back(typing(kSecond));
  keep_one(std::move(taken));
  EXPECT_EQ(open_when_recorded, (std::vector<std::uint64_t>{0, 0}));
}

TEST_F(KeepTest, ATypingStepOffersItsPlaceByWhenItsBurstOpenedNearAndByItsCaptureOnTheSameField) {
  using How = session::state::Joining::How;
  struct Case {
    const char* what;
    bool again;
    std::optional<std::uint64_t> since;
    session::state::Joining offered;
  };
  const std::vector<Case> cases = {
      {"a burst in a nearby field, opened long before its capture", false, 1200, {How::Near, 1200}},
      {"a burst opened just before its capture", false, 3990, {How::Near, 3990}},
      {"the same field again", true, 1200, {How::Same, 4000}},
  };
  char last = 'a';
  for (const Case& c : cases) {
    joinings_.clear();
    auto t = typing(std::string(31, '0') + last++);
    t->again = c.again;
    t->field.since = c.since;
    std::vector<Taken> taken;
    taken.emplace_back(std::move(t));
    keep_one(std::move(taken));
    ASSERT_EQ(joinings_.size(), 1u) << c.what;
    EXPECT_EQ(joinings_[0].how, c.offered.how) << c.what;
    EXPECT_EQ(joinings_[0].at, c.offered.at) << c.what;
  }
}

TEST_F(KeepTest, TheMenuBarItemNamesTheNextStepsMenuOnly) {
  reading_ = control("AXMenuBarItem", "File", 10);
  keep_one(gestures(press(kFirst)));
  reading_ = control("AXMenuItem", "Open", 10);
  keep_one(gestures(press(kSecond)));
  ASSERT_EQ(recorded_.size(), 2u);
  ASSERT_TRUE(recorded_[1].step.wording.subject);
  EXPECT_EQ(recorded_[1].step.wording.subject->place, (title::MenuPlace{title::Bar{{"File"}}}));

  reading_ = control("AXMenuBarItem", "Edit", 10);
  keep_one(gestures(press(kFirst)));
  reading_ = control("AXButton", "Other", 11);
  keep_one(gestures(press(kSecond)));  // another app
  reading_ = control("AXMenuItem", "Copy", 10);
  keep_one(gestures(press(kFirst)));
  ASSERT_EQ(recorded_.size(), 5u);
  ASSERT_TRUE(recorded_[4].step.wording.subject);
  EXPECT_FALSE(recorded_[4].step.wording.subject->place) << "the step between emptied the memory";

  reading_ = control("AXMenuBarItem", "View", 10);
  keep_one(gestures(press(kFirst)));
  std::vector<Taken> taken;
  taken.emplace_back(typing(kSecond));
  keep_one(std::move(taken));
  reading_ = control("AXMenuItem", "Zoom", 10);
  keep_one(gestures(press(kFirst)));
  ASSERT_TRUE(recorded_.back().step.wording.subject);
  EXPECT_FALSE(recorded_.back().step.wording.subject->place) << "typing empties it too";
}

TEST_F(KeepTest, AFailedFrameIsCountedByItsKind) {
  struct Case {
    Kind kind;
    std::optional<rec::DropReason> want;
  };
  const std::vector<Case> cases = {
      {Kind::NotFound, std::nullopt},
      {Kind::NotRedacted, rec::DropReason::notRedacted},
      {Kind::RedactionBehind, rec::DropReason::redactionBehind},
      {Kind::NotAllowed, rec::DropReason::notAllowed},
      {Kind::Failed, rec::DropReason::noScreenshot},
      {Kind::TimedOut, rec::DropReason::noScreenshot},
  };
  for (const auto& c : cases) {
    dropped_.clear();
    rec::IGNORED_CLICKS.store(0);
    reading_.timed_out = true;  // never looked at: a failed frame skips the reading
    keep_one(gestures(press(kFirst)), picture(std::unexpected(frame::CaptureError{c.kind, {}})));
    const auto want = c.want ? std::vector{*c.want} : std::vector<rec::DropReason>{};
    EXPECT_EQ(dropped(), want) << int(c.kind);
    EXPECT_EQ(rec::IGNORED_CLICKS.load(), c.want ? 0u : 1u) << int(c.kind);
    EXPECT_TRUE(recorded_.empty());
    EXPECT_TRUE(closed().empty());
  }
  // A typing step reports only a capture given up.
  dropped_.clear();
  for (Kind kind : {Kind::NotAllowed, Kind::NotRedacted}) {
    std::vector<Taken> taken;
    taken.emplace_back(typing(kSecond));
    keep_one(std::move(taken), picture(std::unexpected(frame::CaptureError{kind, {}})));
  }
  EXPECT_EQ(dropped(), (std::vector{rec::DropReason::notAllowed}));
}

TEST_F(KeepTest, AFailureIsJudgedByTheGenerationAndPhaseAfterIt) {
  const std::vector<std::pair<std::function<void()>, std::vector<rec::DropReason>>> cases = {
      {[] { rec::PHASE.store(rec::Phase::stopped); }, {rec::DropReason::afterStop}},
      {[] { discard_frames(); }, {}},
  };
  for (const auto& [during, want] : cases) {
    dropped_.clear();
    rec::PHASE.store(rec::Phase::recording);
    during_redaction_ = [&] {
      during();
      refuse_ = true;  // the redaction fails after the change
    };
    keep_one(gestures(press(kFirst)));
    refuse_ = false;
    EXPECT_EQ(dropped(), want);
    EXPECT_TRUE(recorded_.empty());
  }
}

TEST_F(KeepTest, AReadingThatRanOutOfTimeEndsTheRecordingAfterItsStep) {
  reading_.timed_out = true;
  keep_one(gestures(press(kFirst)));
  ASSERT_EQ(recorded_.size(), 1u);
  EXPECT_FALSE(recorded_[0].step.element);
  EXPECT_EQ(closed(), (std::vector{rec::EndReason::appNotResponding}));
}

TEST_F(KeepTest, AClickOnNothingIsAStepAndTheRecordingGoesOn) {
  reading_ = element::Read{};  // no control, no mark: an empty area or an app without accessibility
  keep_one(gestures(press(kFirst)));
  ASSERT_EQ(recorded_.size(), 1u);
  EXPECT_FALSE(recorded_[0].step.element);
  EXPECT_TRUE(closed().empty());
}

TEST_F(KeepTest, APendingReadingIsWaitedForThreeSeconds) {
  // Closed without a reading: an empty reading, no mark.
  {
    auto [reply, answer] = one_slot<element::Read>();
    auto p = press(kFirst);
    p->read = answer;
    { auto dropped_reply = std::move(reply); }
    keep_one(gestures(std::move(p)));
    ASSERT_EQ(recorded_.size(), 1u);
    EXPECT_TRUE(closed().empty());
  }
  // A reading that comes is used.
  {
    auto [reply, answer] = one_slot<element::Read>();
    ASSERT_TRUE(reply.send(control("AXButton", "Late", 10)));
    auto p = press(kSecond);
    p->read = answer;
    keep_one(gestures(std::move(p)));
    ASSERT_EQ(recorded_.size(), 2u);
    ASSERT_TRUE(recorded_[1].step.element);
    EXPECT_EQ(recorded_[1].step.element->name, "Late");
  }
  // None in time: the step without element, then the end.
  auto [reply, answer] = one_slot<element::Read>();
  auto p = press(kFirst);
  p->read = answer;
  auto done = std::async(std::launch::async, [&] { keep_one(gestures(std::move(p))); });
  clock_.wait_for_sleepers(1);
  clock_.advance(kReadingWait);
  done.get();
  ASSERT_EQ(recorded_.size(), 3u);
  EXPECT_FALSE(recorded_[2].step.element);
  EXPECT_EQ(closed(), (std::vector{rec::EndReason::appNotResponding}));
}

TEST_F(KeepTest, ASwitchClickedPlainlyIsWatched) {
  reading_ = control("AXCheckBox", "Wi-Fi", 10);
  reading_.found->info.switch_on = true;
  keep_one(gestures(press(kFirst)));
  auto right = press(kSecond);
  right->click.right = true;
  keep_one(gestures(std::move(right)));
  EXPECT_EQ(watched_, (std::vector<std::pair<std::int32_t, bool>>{{10, true}}));
}

TEST_F(KeepTest, AChordReadsNothing) {
  reading_ = control("AXButton", "Never", 10);
  auto chord = press(kFirst);
  chord->chord = title::Chord{"S", {false, false, false, true}};
  keep_one(gestures(std::move(chord)));
  ASSERT_EQ(recorded_.size(), 1u);
  EXPECT_FALSE(recorded_[0].step.element);
  EXPECT_EQ(recorded_[0].step.wording.action, title::Action::key);
  EXPECT_FALSE(recorded_[0].step.geometry.zoomRegion) << "a chord is not zoomed";
  EXPECT_TRUE(checked_.empty()) << "no control read, no step check";
}

TEST_F(KeepTest, AChordStepHoldsItsKeysItsModifiersAndTheAppItWasPressedIn) {
  auto workspace = std::make_shared<target::platform::FakeWorkspace>();
  workspace->set_processes({{10, {.name = "Mail", .bundle = "org.example.mail", .version = "16.0"}}});
  auto scoped = target::platform::workspace_seam().scoped(workspace);
  struct Case {
    const char* what;
    title::Chord chord;
    session::state::Press kind;
  };
  const std::vector<Case> cases = {
      {"command-S", {"S", {false, false, false, true}}, {false, 1, false, false, false, true}},
      {"control-shift-T", {"T", {true, false, true, false}}, {false, 1, true, false, true, false}},
      {"control-option-command-→", {"→", {true, true, false, true}}, {false, 1, true, true, false, true}},
  };
  char last = 'a';
  for (const Case& c : cases) {
    recorded_.clear();
    auto chord = press(std::string(31, '0') + last++, 150, 70);
    chord->click = tap::Click{150, 70, {}, 1, false};  // the pointer's place, nothing pressed there
    chord->chord = c.chord;
    keep_one(gestures(std::move(chord)));
    ASSERT_EQ(recorded_.size(), 1u) << c.what;
    const CapturedStep& step = recorded_[0].step;
    EXPECT_EQ(step.kind, c.kind) << c.what << ": the modifiers it was pressed with, no button";
    const title::Chord* kept = step.wording.gesture.as_key();
    ASSERT_NE(kept, nullptr) << c.what;
    EXPECT_EQ(*kept, c.chord) << c.what;
    EXPECT_EQ(step.wording.app.name, "Mail") << c.what;
    EXPECT_EQ(step.wording.app.bundle_id, "org.example.mail") << c.what;
    EXPECT_EQ(step.wording.app.version, "16.0") << c.what;
    EXPECT_FALSE(step.element) << c.what;
  }
}

}  // namespace
}  // namespace recorder_core::capture::step
