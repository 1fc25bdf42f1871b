#include "recorder_core/capture/step/typing_step.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <thread>

#include "base/ids.hpp"
#include "recorder_core/capture/step/internal/pipeline_fixture.hpp"
#include "recorder_core/capture/step/observe.hpp"
#include "recorder_core/tray.hpp"

namespace recorder_core::capture::step {
namespace {

using namespace std::chrono_literals;
namespace rec = session::recording;
using Kind = frame::CaptureError::Kind;

constexpr std::int32_t kTypedPid = 42;
const Rect kInShot{10, 20, 200, 24};      // centre 110, 32
const Rect kOutOfShot{900, 20, 200, 24};  // centre 1000, 32

TypedBurst typed_into_field(std::optional<Rect> place, std::string role = "AXTextField",
                            std::optional<std::int32_t> pid = kTypedPid) {
  element::ElementInfo info;
  info.role = std::move(role);
  info.bounds = place;
  auto first = std::make_shared<typing::FirstRead>();
  first->place = place;
  first->read.found = element::Found{.info = info};
  first->read.pid = pid;
  TypedBurst burst;
  burst.field.first_read = first;
  burst.field.since = 1;
  return burst;
}

class TypingStepTest : public pipeline_testing::PipelineFixture {
 protected:
  void SetUp() override {
    PipelineFixture::SetUp();
    fake_->grab_at = [this](const frame::Hints& hints, double x, double y) -> Shot {
      std::lock_guard lock(mutex_);
      grabs_.push_back({x, y});
      hints_.push_back(hints);
      if (refusals_ > 0) {
        --refusals_;
        return std::unexpected(frame::CaptureError{Kind::Refused, {}});
      }
      return shot_of(frame::DisplayBounds{0, 0, 800, 600});
    };
    fake_->listing = [] { return true; };
    fake_->waiting_changed = [](const shell::App&) {};
    fake_->accessibility = [] { return true; };
    fake_->place_of = [this](const typing::Field&) -> std::optional<Rect> {
      std::shared_ptr<std::latch> stall;
      {
        std::lock_guard lock(mutex_);
        stall = stall_;
      }
      if (stall) stall->wait();
      std::lock_guard lock(mutex_);
      return now_at_;
    };
    fake_->describe_field = [](const typing::Field& field) {
      return field.first_read ? field.first_read->read : element::Read{};
    };
    fake_->fields_at = [this](const WalkTarget& what) {
      std::lock_guard lock(mutex_);
      walked_.push_back(what);
      return secure::Fields{};
    };
    observing_ = std::make_shared<Observing>(*observing_seam().get());
    observing_->stack = [] { return std::optional<target::press::Stack>(); };
    observing_->takes = [this](const std::optional<target::press::Stack>&, bool named, std::int32_t pid, double,
                               double) {
      std::lock_guard lock(mutex_);
      asked_takes_.emplace_back(named, pid);
      return takes_;
    };
    observing_->excludes = [this](std::int32_t pid) { return pid == never_; };
    observing_->draws_for_another = [](std::int32_t) { return false; };
    scoped_observing_.emplace(observing_seam().scoped(observing_));
  }
  void TearDown() override {
    release_reader();
    readers_done();
    scoped_observing_.reset();
    PipelineFixture::TearDown();
    std::lock_guard lock(tray::ICON_RECT.mutex);
    tray::ICON_RECT.rect.reset();
  }

  // Waits until the field reader and the walker are done with everything sent to them so far:
  // the fakes they call belong to this test.
  static void readers_done() {
    auto [rect, rect_answer] = one_slot<std::optional<Rect>>();
    auto [read, read_answer] = one_slot<element::Read>();
    ASSERT_TRUE(field_reader()->send(FieldReading{typing::Field{}, std::move(rect), std::move(read), generation() + 1}));
    (void)rect_answer->recv();  // stale: dropped unanswered, after what came before
    auto [walked, walk_answer] = one_slot<secure::Fields>();
    ASSERT_TRUE(walker()->send(Walking{std::move(walked), secure::FocusedApp{}, generation() + 1}));
    (void)walk_answer->recv();
  }
  static Shot shot_of(frame::DisplayBounds bounds) {
    frame::Grabbed g;
    g.pixels.resize(16);
    g.bounds = bounds;
    return g;
  }
  Keeping press_keeping(Shot shot) {
    Picture picture;
    picture.shot = std::move(shot);
    picture.generation = generation();
    return Keeping{*app_, std::move(picture), {}, generation()};
  }
  std::size_t grabs() {
    std::lock_guard lock(mutex_);
    return grabs_.size();
  }
  // Nothing more reached the stage.
  bool nothing_kept() {
    settle_stage();
    return !kept_->try_recv();
  }
  Keeping next_kept() {
    auto k = kept_->recv();
    EXPECT_TRUE(k);
    return std::move(*k);
  }
  static const TypingTaken& typing_of(const Keeping& k, std::size_t i = 0) {
    return *std::get<std::unique_ptr<TypingTaken>>(k.taken.at(i));
  }
  void stall_reader() {
    std::lock_guard lock(mutex_);
    stall_ = std::make_shared<std::latch>(1);
  }
  void release_reader() {
    std::lock_guard lock(mutex_);
    if (stall_) stall_->count_down();
    stall_.reset();
  }
  // Captures on a thread of its own while the field reader is stalled, past its 3 s.
  void capture_with_a_late_reader(TypedBurst burst) {
    stall_reader();
    std::thread worker([&] { capture_typing(*app_, std::move(burst), generation(), nullptr); });
    clock_.wait_for_sleepers(1);
    clock_.advance(kFieldReadWait);
    worker.join();
    release_reader();
    readers_done();
  }

  std::shared_ptr<Observing> observing_;
  std::optional<base::Seam<Observing>::Scoped> scoped_observing_;
  std::optional<Rect> now_at_;  // the field's rectangle as the reader reads it; none: its place stands
  std::shared_ptr<std::latch> stall_;
  int refusals_ = 0;
  bool takes_ = true;
  std::int32_t never_ = 0;
  std::vector<std::pair<double, double>> grabs_;
  std::vector<frame::Hints> hints_;
  std::vector<WalkTarget> walked_;
  std::vector<std::pair<bool, std::int32_t>> asked_takes_;
};

TEST_F(TypingStepTest, ABurstJoinsTheClicksPictureWhenItsFieldIsInTheShot) {
  Keeping press = press_keeping(shot_of({0, 0, 800, 600}));
  capture_typing(*app_, typed_into_field(kInShot), generation(), &press);
  ASSERT_EQ(press.taken.size(), 1u);
  const TypingTaken& typed = typing_of(press);
  EXPECT_EQ(typed.x, 110);
  EXPECT_EQ(typed.y, 32);
  EXPECT_EQ(typed.rect, kInShot);
  EXPECT_EQ(typed.place, kInShot);
  EXPECT_TRUE(base::ids::is_id(typed.id));
  EXPECT_EQ(typed.captured_at, 1'700'000'000'000u);
  EXPECT_TRUE(typed.accessibility);
  EXPECT_FALSE(typed.unanswered);
  ASSERT_TRUE(typed.read);
  EXPECT_EQ((*typed.read)->recv()->pid, kTypedPid);  // the field's reading follows its rectangle
  EXPECT_TRUE(press.picture.passwords->rects.empty());
  EXPECT_EQ(grabs(), 0u);
  EXPECT_TRUE(nothing_kept());
}

TEST_F(TypingStepTest, ABurstOutsideTheClicksShotOrAloneTakesAPictureOfItsOwn) {
  struct Case {
    const char* why;
    bool with_press;
    Rect field;
  };
  const std::vector<Case> cases = {
      {"outside the click's shot", true, kOutOfShot},
      {"closed by no click", false, kInShot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Keeping press = press_keeping(shot_of({0, 0, 800, 600}));
    const std::size_t before = grabs();
    capture_typing(*app_, typed_into_field(c.field), generation(), c.with_press ? &press : nullptr);
    EXPECT_TRUE(press.taken.empty());
    Keeping own = next_kept();
    ASSERT_EQ(own.taken.size(), 1u);
    EXPECT_EQ(typing_of(own).rect, c.field);
    EXPECT_TRUE(own.picture.shot->has_value());
    ASSERT_TRUE(own.picture.budget);
    EXPECT_EQ(own.picture.budget->bytes(), 16u);
    EXPECT_EQ(own.generation, generation());
    ASSERT_EQ(grabs(), before + 1);
    {
      std::lock_guard lock(mutex_);
      EXPECT_EQ(grabs_.back(), (std::pair<double, double>{c.field.x + 100, 32}));
    }
    // One walk, from the app typed into.
    ASSERT_EQ(own.picture.passwords->walks.size(), 1u);
    ASSERT_EQ(own.picture.passwords->walks[0].kind, Walk::Kind::Asked);
    (void)own.picture.passwords->walks[0].asked->recv();
    std::lock_guard lock(mutex_);
    ASSERT_FALSE(walked_.empty());
    const auto* focused = std::get_if<secure::FocusedApp>(&walked_.back());
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->pid, kTypedPid);
  }
}

TEST_F(TypingStepTest, APasswordFieldIsBlurredWhereItWasFocusedAndWhereItIsNow) {
  const Rect now{10, 40, 200, 24};
  now_at_ = now;
  Keeping press = press_keeping(shot_of({0, 0, 800, 600}));
  capture_typing(*app_, typed_into_field(kInShot, "AXSecureTextField"), generation(), &press);
  EXPECT_EQ(press.picture.passwords->rects, (std::vector<Rect>{kInShot, now}));

  now_at_ = Rect{900, 40, 200, 24};
  capture_typing(*app_, typed_into_field(kOutOfShot, "AXSecureTextField"), generation(), nullptr);
  EXPECT_EQ(next_kept().picture.passwords->rects, (std::vector<Rect>{kOutOfShot, *now_at_}));
}

TEST_F(TypingStepTest, ALateFieldReaderLeavesThePlaceAndEndsTheRecordingWhenNoStepResults) {
  capture_with_a_late_reader(typed_into_field(kOutOfShot));
  Keeping own = next_kept();
  EXPECT_EQ(typing_of(own).rect, kOutOfShot);
  EXPECT_TRUE(typing_of(own).unanswered);
  EXPECT_TRUE(closed().empty());  // the stage decides once the step is kept

  capture_with_a_late_reader(typed_into_field(std::nullopt));
  EXPECT_TRUE(nothing_kept());
  EXPECT_EQ(closed(), (std::vector<rec::EndReason>{rec::EndReason::appNotResponding}));
}

TEST_F(TypingStepTest, TypingThatIsNotRecordedCapturesNothing) {
  struct Case {
    const char* why;
    std::function<void()> arrange;
    std::optional<Rect> place;
  };
  const std::vector<Case> cases = {
      {"no place and no rectangle", [] {}, std::nullopt},
      {"on this program's tray icon",
       [] {
         std::lock_guard lock(tray::ICON_RECT.mutex);
         tray::ICON_RECT.rect = Rect{100, 20, 22, 22};
       },
       kInShot},
      {"outside the target", [this] { takes_ = false; }, kInShot},
      {"a never-recorded app", [this] { never_ = kTypedPid; }, kInShot},
      {"after a discard", [] { discard_frames(); }, kInShot},
      {"after a stop", [] { rec::PHASE.store(rec::Phase::stopped); }, kInShot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::uint64_t g = generation();
    c.arrange();
    capture_typing(*app_, typed_into_field(c.place), g, nullptr);
    EXPECT_EQ(grabs(), 0u);
    EXPECT_TRUE(nothing_kept());
    EXPECT_TRUE(closed().empty());
    takes_ = true;
    never_ = 0;
    rec::PHASE.store(rec::Phase::recording);
    std::lock_guard lock(tray::ICON_RECT.mutex);
    tray::ICON_RECT.rect.reset();
  }
}

TEST_F(TypingStepTest, TheTargetIsAskedWithThePidWhenOneIsKnown) {
  capture_typing(*app_, typed_into_field(kOutOfShot), generation(), nullptr);
  capture_typing(*app_, typed_into_field(kOutOfShot, "AXTextField", std::nullopt), generation(), nullptr);
  std::lock_guard lock(mutex_);
  EXPECT_EQ(asked_takes_, (std::vector<std::pair<bool, std::int32_t>>{{true, kTypedPid}, {false, 0}}));
}

TEST_F(TypingStepTest, ScreenCaptureGivenUpIsNotAllowedWithoutAGrab) {
  REFUSED.store(generation() + 1);
  capture_typing(*app_, typed_into_field(kOutOfShot), generation(), nullptr);
  Keeping own = next_kept();
  ASSERT_FALSE(own.picture.shot->has_value());
  EXPECT_EQ(own.picture.shot->error().kind, Kind::NotAllowed);
  EXPECT_EQ(grabs(), 0u);
}

TEST_F(TypingStepTest, ARefusedShotWaitsForThePermissionAsAPressDoes) {
  refusals_ = 1;
  capture_typing(*app_, typed_into_field(kOutOfShot), generation(), nullptr);
  EXPECT_TRUE(next_kept().picture.shot->has_value());
  EXPECT_EQ(grabs(), 2u);  // granted at the first look: one more grab
  EXPECT_FALSE(ASKING.load());
}

}  // namespace
}  // namespace recorder_core::capture::step
