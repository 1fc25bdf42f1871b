#include "recorder_core/capture/typing.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "recorder_core/capture/element/internal/test_desk.hpp"
#include "recorder_core/capture/typing/platform/fake.hpp"

namespace recorder_core::capture::typing {
namespace {

using namespace std::chrono_literals;
using element::testing::Desk;
using platform::FakeObservers;

constexpr std::int32_t kPid = 10;

class TypingTest : public ::testing::Test {
 protected:
  TypingTest() {
    std::lock_guard lock(BURSTS);
    STATE = Bursts{};
  }
  ~TypingTest() override {
    std::lock_guard lock(BURSTS);
    STATE = Bursts{};
    KEYBOARD.store(0);
  }

  // A closed burst as its field's letter and its again flag, never its text.
  std::string named(const TypedBurst& burst) const {
    const char* letter = burst.field.element == a_ ? "A" : burst.field.element == b_ ? "B" : "?";
    return std::string(letter) + (burst.again ? "+again" : "");
  }
  const element::platform::Ax& field(char letter) const {
    return letter == 'A' ? a_ : letter == 'B' ? b_ : button_;
  }
  void focus_at_start(char letter) { desk_.fake->set(app_, "AXFocusedUIElement", field(letter)); }
  std::optional<std::string> open() const {
    std::lock_guard lock(BURSTS);
    if (!STATE.open) return std::nullopt;
    return named(TypedBurst{STATE.open->again, STATE.open->field});
  }

  base::clock::VirtualClock clock_{1'700'000'000'000};
  base::Seam<base::clock::Clock>::Scoped scoped_clock_ =
      clock_seam().scoped(std::shared_ptr<base::clock::Clock>(std::shared_ptr<base::clock::Clock>{}, &clock_));
  Desk desk_{clock_};
  element::platform::Ax app_ = desk_.node("AXApplication");
  element::platform::Ax a_ =
      desk_.node("AXTextField", {Desk::frame_pos(10, 20), Desk::frame_size(200, 24)}, app_);
  element::platform::Ax b_ =
      desk_.node("AXTextField", {Desk::frame_pos(10, 60), Desk::frame_size(200, 24)}, app_);
  element::platform::Ax button_ = desk_.node("AXButton", {}, app_);
  FakeObservers observers_{clock_};
  std::unique_ptr<platform::Observer> observer_ = observers_.make();
  std::vector<std::string> handed_;
  std::vector<std::uint64_t> handed_since_;
  Watcher watcher_{*observer_, [this](TypedBurst burst) {
                     handed_.push_back(named(burst));
                     handed_since_.push_back(burst.field.since.value_or(0));
                   }};
  bool set_up_ = [this] {
    desk_.fake->app_element(kPid, app_);
    return true;
  }();
};

// ---- The burst rules, step by step

struct Act {
  enum Kind { Focus, Change, Key, Click, Wait } kind;
  char field = 0;  // Focus, Change
  int ms = 0;      // Wait: the clock moves, then the idle close runs
};
Act focus(char f) { return {Act::Focus, f, 0}; }
Act change(char f) { return {Act::Change, f, 0}; }
Act key() { return {Act::Key, 0, 0}; }
Act click() { return {Act::Click, 0, 0}; }
Act wait(int ms) { return {Act::Wait, 0, ms}; }

struct BurstCase {
  const char* name;
  char focused_at_start;  // 0: none
  std::vector<Act> acts;
  std::vector<std::string> handed;   // closed bursts handed on, in order
  std::vector<std::string> clicked;  // bursts a click took
  std::optional<std::string> open;   // the burst still open at the end
};

void PrintTo(const BurstCase& c, std::ostream* os) { *os << c.name; }

class BurstRules : public TypingTest, public ::testing::WithParamInterface<BurstCase> {};

TEST_P(BurstRules, ClosedBurstsAndTheOpenOne) {
  const BurstCase& c = GetParam();
  if (c.focused_at_start) focus_at_start(c.focused_at_start);
  watcher_.watch(kPid);
  std::vector<std::string> clicked;
  for (const Act& act : c.acts) {
    switch (act.kind) {
      case Act::Focus:
        observers_.fire_focus(field(act.field));
        watcher_.slice();
        break;
      case Act::Change:
        observers_.fire_value(field(act.field));
        watcher_.slice();
        break;
      case Act::Key:
        on_key();
        break;
      case Act::Click:
        on_click([&](std::optional<TypedBurst> burst) {
          if (burst) clicked.push_back(named(*burst));
          return true;
        });
        break;
      case Act::Wait:
        clock_.advance(std::chrono::milliseconds(act.ms));
        watcher_.idle_close();
        break;
    }
  }
  EXPECT_EQ(handed_, c.handed);
  EXPECT_EQ(clicked, c.clicked);
  EXPECT_EQ(open(), c.open);
}

INSTANTIATE_TEST_SUITE_P(
    Typing, BurstRules,
    ::testing::Values(
        BurstCase{"TypingAfterTheClickGuardOpensOneBurstThatIdlesClosed",
                  0,
                  {focus('A'), click(), wait(400), change('A'), wait(100), change('A'), wait(1000), change('A'),
                   wait(1499), wait(1)},
                  {"A"},
                  {},
                  std::nullopt},
        BurstCase{"AChangeWithin300msOfAClickOpensNothing",
                  0,
                  {focus('A'), click(), wait(299), change('A'), wait(1500)},
                  {},
                  {},
                  std::nullopt},
        BurstCase{"AChangeInAFieldNotEnteredWithNoKeyOpensNothing",
                  'A',
                  {key(), wait(1001), change('A')},
                  {},
                  {},
                  std::nullopt},
        BurstCase{"AFieldFocusedAtStartCountsWithinASecondOfAKey",
                  'A',
                  {key(), wait(1000), change('A')},
                  {},
                  {},
                  "A"},
        BurstCase{"AChangeOfAFieldWithoutTheFocusOpensNothing",
                  0,
                  {focus('A'), change('B'), wait(1500)},
                  {},
                  {},
                  std::nullopt},
        BurstCase{"TypingAgainAfterAnIdleCloseInTheSameField",
                  0,
                  {focus('A'), change('A'), wait(1500), change('A'), wait(1500)},
                  {"A", "A+again"},
                  {},
                  std::nullopt},
        BurstCase{"TabToAnotherFieldClosesAAndOpensB",
                  0,
                  {focus('A'), change('A'), key(), focus('B'), change('B')},
                  {"A"},
                  {},
                  "B"},
        BurstCase{"AnotherFieldAfterAnIdleCloseIsNoAgain",
                  0,
                  {focus('A'), change('A'), wait(1500), focus('B'), change('B'), focus('A'), key(), change('A')},
                  {"A", "B"},
                  {},
                  "A"},
        BurstCase{"AClickClosesTheBurstThroughOnClick",
                  0,
                  {focus('A'), change('A'), wait(200), click(), wait(1500)},
                  {},
                  {"A"},
                  std::nullopt},
        BurstCase{"FocusOnSomethingNotTypedIntoClosesTheBurst",
                  0,
                  {focus('A'), change('A'), focus('X'), wait(1500)},
                  {"A"},
                  {},
                  std::nullopt}),
    [](const ::testing::TestParamInfo<BurstCase>& info) { return std::string(info.param.name); });

TEST_F(TypingTest, ABurstOpensAtItsFirstChangeAndAFocusChangeToTheSameFieldKeepsIt) {
  watcher_.watch(kPid);
  observers_.fire_focus(a_);
  watcher_.slice();
  const std::uint64_t first = now_ms();
  observers_.fire_value(a_);
  observers_.fire_focus(a_);
  watcher_.slice();
  clock_.advance(1200ms);
  observers_.fire_value(a_);
  watcher_.slice();
  clock_.advance(1500ms);
  watcher_.idle_close();
  EXPECT_EQ(handed_, std::vector<std::string>{"A"});
  EXPECT_EQ(handed_since_, std::vector<std::uint64_t>{first});
}

TEST_F(TypingTest, AChangeInAFieldWhoseFocusChangeNeverCameCountsOnlyAfterAClick) {
  watcher_.watch(kPid);
  focus_at_start('A');
  observers_.fire_value(a_);
  watcher_.slice();
  EXPECT_EQ(open(), std::nullopt);  // focus learnt from the change: not entered, no key

  observers_.fire_focus(button_);
  watcher_.slice();
  clock_.advance(2000ms);
  on_click([](std::optional<TypedBurst>) { return true; });
  clock_.advance(400ms);
  observers_.fire_value(a_);
  watcher_.slice();
  EXPECT_EQ(open(), "A");
}

// ---- Watching and the observer

TEST_F(TypingTest, WatchingAttachesOnceAndLeavingItClosesTheBurst) {
  watcher_.watch(kPid);
  watcher_.watch(kPid);
  EXPECT_EQ(observers_.attaches(), std::vector<std::int32_t>{kPid});
  EXPECT_EQ(KEYBOARD.load(), kPid);
  observers_.fire_focus(a_);
  observers_.fire_value(a_);
  watcher_.slice();
  ASSERT_EQ(open(), "A");

  watcher_.watch(std::nullopt);
  EXPECT_EQ(observers_.attached(), std::nullopt);
  EXPECT_EQ(KEYBOARD.load(), 0);
  EXPECT_EQ(handed_, std::vector<std::string>{"A"});
  std::lock_guard lock(BURSTS);
  EXPECT_FALSE(STATE.focused);
}

TEST_F(TypingTest, AnObserverThatCannotBeMadeWatchesNothing) {
  observers_.refuse(kPid);
  watcher_.watch(kPid);
  EXPECT_EQ(watcher_.attached(), std::nullopt);
  EXPECT_EQ(KEYBOARD.load(), 0);
  EXPECT_EQ(watcher_.slice(), platform::Slice::dry);
}

TEST_F(TypingTest, FinishingHandsOnTheOpenBurstAndForgetsEverything) {
  watcher_.watch(kPid);
  observers_.fire_focus(a_);
  observers_.fire_value(a_);
  watcher_.slice();
  on_key();
  watcher_.finish();
  EXPECT_EQ(handed_, std::vector<std::string>{"A"});
  EXPECT_EQ(KEYBOARD.load(), 0);
  std::lock_guard lock(BURSTS);
  EXPECT_FALSE(STATE.last_key);
  EXPECT_FALSE(STATE.entered);
}

TEST(TypingNotes, OnlyFocusAndValueChangesAreQueuedAndNoneWhileReading) {
  platform::Notes notes;
  const auto e = platform::lone_element();
  platform::on_notification(notes, e, "AXFocusedUIElementChanged");
  platform::on_notification(notes, e, "AXTitleChanged");
  platform::on_notification(notes, e, "AXValueChanged");
  notes.reading = true;
  platform::on_notification(notes, e, "AXValueChanged");
  ASSERT_EQ(notes.list.size(), 2u);
  EXPECT_TRUE(notes.list[0].focus);
  EXPECT_FALSE(notes.list[1].focus);
}

TEST_F(TypingTest, AFieldIsComparedByItsElementAlone) {
  auto field = platform::as_field(a_);
  ASSERT_TRUE(field);
  ASSERT_TRUE(field->first_read);
  EXPECT_EQ(field->first_read->place, (element::Rect{10, 20, 200, 24}));
  Field later = *field;
  later.since = 5;
  later.first_read = nullptr;
  EXPECT_EQ(later, *field);
  EXPECT_FALSE(platform::as_field(b_) == field);
  EXPECT_FALSE(platform::as_field(button_));
  EXPECT_FALSE(Field{} == Field{});
}

TEST_F(TypingTest, AGoneFieldIsDescribedByItsFirstReading) {
  Field gone;
  auto first = std::make_shared<FirstRead>();
  first->read.pid = kPid;
  first->read.app = "Notes";
  gone.first_read = first;
  gone.element = desk_.fake->add(element::testing::FakeNode{});  // nothing answers: the field is gone
  const element::Read read = describe_field(gone);
  EXPECT_EQ(read.app, std::optional<std::string>("Notes"));
  gone.first_read = nullptr;
  EXPECT_EQ(describe_field(gone).app, std::nullopt);
}

}  // namespace
}  // namespace recorder_core::capture::typing
