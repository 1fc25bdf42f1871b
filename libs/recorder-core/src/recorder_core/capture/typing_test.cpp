#include "recorder_core/capture/typing.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <latch>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "recorder_core/capture/element/internal/test_desk.hpp"
#include "recorder_core/capture/typing/platform/fake.hpp"
#include "recorder_core/capture/windows.hpp"
#include "shell/platform/headless.hpp"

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
  // The switches are never touched for real: what they were asked is kept.
  std::vector<std::pair<std::int32_t, assist::TypingHint>> touched_;
  std::shared_ptr<Asking> asking_ = [this] {
    auto asking = std::make_shared<Asking>(*asking_seam().get());
    asking->touch = [this](std::int32_t pid, assist::TypingHint hint) -> std::optional<base::clock::Duration> {
      touched_.emplace_back(pid, hint);
      return std::nullopt;
    };
    return asking;
  }();
  base::Seam<Asking>::Scoped scoped_asking_ = asking_seam().scoped(asking_);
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

TEST_F(TypingTest, ASliceListensAQuarterSecondAtMost) {
  watcher_.watch(kPid);
  std::future<platform::Slice> ended = std::async(std::launch::async, [this] { return watcher_.slice(); });
  clock_.wait_for_sleepers(1);
  clock_.advance(kSlice - 1ms);
  clock_.wait_for_sleepers(1);
  EXPECT_EQ(ended.wait_for(0s), std::future_status::timeout);
  clock_.advance(1ms);
  EXPECT_EQ(ended.get(), platform::Slice::timed_out);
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

TEST_F(TypingTest, AttachingLetsTheAppDecideAndAFocusChangeTellsWhetherItTakesTyping) {
  watcher_.watch(kPid);
  observers_.fire_focus(a_);
  observers_.fire_focus(button_);
  watcher_.slice();
  using H = assist::TypingHint;
  EXPECT_EQ(touched_, (std::vector<std::pair<std::int32_t, H>>{{kPid, H::undecided}, {kPid, H::yes}, {kPid, H::no}}));
}

TEST(TypingWatchable, OnlyAnotherRecordedAppInTheTargetIsWatched) {
  constexpr std::int32_t kNever = 20;
  constexpr std::int32_t kOutside = 30;
  Asking asking;
  asking.excludes = [](std::int32_t pid) { return pid == kNever; };
  asking.in_scope = [](std::int32_t pid) { return pid != kOutside; };
  struct Case {
    const char* why;
    std::optional<std::int32_t> focused;
    std::optional<std::int32_t> watched;
  };
  const std::vector<Case> cases = {
      {"no focused app", std::nullopt, std::nullopt},
      {"this program", windows::own_pid(), std::nullopt},
      {"a never-recorded app", kNever, std::nullopt},
      {"outside the target", kOutside, std::nullopt},
      {"another app in the target", kPid, kPid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(watchable(c.focused, asking), c.watched);
  }
}

// ---- The thread

// Counts the observers the thread makes; each is one of the fake's.
class MadeObservers : public platform::Observers {
 public:
  explicit MadeObservers(platform::Observers& inner) : inner_(inner) {}
  std::unique_ptr<platform::Observer> make() override {
    made.fetch_add(1);
    return inner_.make();
  }
  std::atomic<int> made{0};

 private:
  platform::Observers& inner_;
};

class TypingThreadTest : public TypingTest {
 protected:
  TypingThreadTest() {
    asking_->focused_app = [this] { return focused_.load() ? std::optional<std::int32_t>(focused_.load()) : std::nullopt; };
    asking_->excludes = [](std::int32_t) { return false; };
    asking_->in_scope = [](std::int32_t) { return true; };
    asking_->observe_typing = [this](const shell::App&, TypedBurst burst) {
      std::lock_guard lock(thread_mutex_);
      thread_handed_.push_back(named(burst));
      thread_changed_.notify_all();
    };
    shell::Builder builder;
    shell::Context context;
    context.identifier = "com.example.orlumo";
    app_ = *builder.build(std::move(context), headless_);
  }
  ~TypingThreadTest() override {
    bool running = false;
    {
      std::lock_guard lock(WATCH.mutex);
      running = WATCH.watch.has_value();
    }
    if (running) remove(true);
  }

  std::vector<std::string> thread_handed() {
    std::lock_guard lock(thread_mutex_);
    return thread_handed_;
  }
  void wait_handed(std::size_t n) {
    std::unique_lock lock(thread_mutex_);
    thread_changed_.wait(lock, [&] { return thread_handed_.size() >= n; });
  }
  // Removes the thread; a slice under way is ended by a notification nobody listens for.
  void remove(bool discard) {
    std::shared_ptr<platform::Flags> flags;
    {
      std::lock_guard lock(WATCH.mutex);
      ASSERT_TRUE(WATCH.watch);
      flags = WATCH.watch->flags;
    }
    std::thread remover([discard] { uninstall(discard); });
    while (!flags->stop.load()) std::this_thread::yield();
    observers_.fire(button_, "AXTitleChanged");
    remover.join();
  }
  // Fires the notifications and waits until the thread handled them and slices again.
  void deliver(const std::vector<std::pair<element::platform::Ax, bool>>& notes) {
    for (const auto& [element, focus] : notes) focus ? observers_.fire_focus(element) : observers_.fire_value(element);
    observers_.wait_delivered();
    clock_.wait_for_sleepers(1);
  }

  std::shared_ptr<MadeObservers> made_ = std::make_shared<MadeObservers>(observers_);
  base::Seam<platform::Observers>::Scoped scoped_observers_ = platform::observers_seam().scoped(made_);
  std::atomic<std::int32_t> focused_{0};
  std::shared_ptr<shell::platform::Headless> headless_ = shell::platform::Headless::make({});
  std::optional<shell::App> app_;
  std::mutex thread_mutex_;
  std::condition_variable thread_changed_;
  std::vector<std::string> thread_handed_;
};

TEST_F(TypingThreadTest, InstallingTwiceKeepsOneThreadAndThisProgramIsNotWatched) {
  focused_.store(windows::own_pid());
  install(*app_);
  install(*app_);
  clock_.wait_for_sleepers(1);  // the first pass rests: nothing to observe
  EXPECT_EQ(made_->made.load(), 1);
  EXPECT_TRUE(observers_.attaches().empty());
  EXPECT_EQ(KEYBOARD.load(), 0);
  remove(false);
  std::lock_guard lock(WATCH.mutex);
  EXPECT_FALSE(WATCH.watch);
}

TEST_F(TypingThreadTest, TheThreadWatchesTheFocusedAppAndHandsOnItsBursts) {
  focused_.store(kPid);
  install(*app_);
  clock_.wait_for_sleepers(1);
  EXPECT_EQ(observers_.attaches(), std::vector<std::int32_t>{kPid});
  EXPECT_EQ(KEYBOARD.load(), kPid);
  deliver({{a_, true}, {a_, false}});
  EXPECT_EQ(open(), "A");
  clock_.advance(1500ms);
  wait_handed(1);
  EXPECT_EQ(thread_handed(), std::vector<std::string>{"A"});
  remove(false);
  EXPECT_EQ(KEYBOARD.load(), 0);
  EXPECT_EQ(observers_.attached(), std::nullopt);
}

TEST_F(TypingThreadTest, RemovingKeepsOrDropsTheOpenBurst) {
  for (const bool discard : {false, true}) {
    SCOPED_TRACE(discard ? "discarding" : "keeping");
    {
      std::lock_guard lock(thread_mutex_);
      thread_handed_.clear();
    }
    focused_.store(kPid);
    install(*app_);
    clock_.wait_for_sleepers(1);
    deliver({{a_, true}, {a_, false}});
    ASSERT_EQ(open(), "A");
    remove(discard);
    EXPECT_EQ(thread_handed(), discard ? std::vector<std::string>{} : std::vector<std::string>{"A"});
    EXPECT_EQ(open(), std::nullopt);
  }
}

// An observer whose slice never ends until the test lets it.
class StuckObservers : public platform::Observers {
 public:
  std::unique_ptr<platform::Observer> make() override { return std::make_unique<Stuck>(*this); }
  std::latch entered{1};
  std::latch release{1};
  std::latch gone{1};

 private:
  class Stuck : public platform::Observer {
   public:
    explicit Stuck(StuckObservers& owner) : owner_(owner) {}
    ~Stuck() override { owner_.gone.count_down(); }
    bool attach(std::int32_t) override { return true; }
    platform::Slice run_slice(platform::Notes&, base::clock::Duration) override {
      if (!entered_) {
        entered_ = true;
        owner_.entered.count_down();
      }
      owner_.release.wait();
      return platform::Slice::timed_out;
    }
    void detach() override {}

   private:
    StuckObservers& owner_;
    bool entered_ = false;
  };
};

TEST_F(TypingThreadTest, AtExitAStuckThreadGetsAQuarterSecondAndIsLeftBehindQuiet) {
  auto stuck = std::make_shared<StuckObservers>();
  auto scoped = platform::observers_seam().scoped(stuck);
  focused_.store(kPid);
  install(*app_);
  stuck->entered.wait();
  std::shared_ptr<platform::Flags> flags;
  {
    std::lock_guard lock(WATCH.mutex);
    flags = WATCH.watch->flags;
  }
  const auto start = clock_.now();
  std::atomic<bool> returned{false};
  std::thread exiting([&] {
    uninstall_at_exit();
    returned.store(true);
  });
  clock_.wait_for_sleepers(1);
  EXPECT_FALSE(returned.load());
  clock_.advance(kExitWait);
  exiting.join();
  EXPECT_EQ(clock_.now() - start, kExitWait);
  {
    std::lock_guard lock(WATCH.mutex);
    EXPECT_FALSE(WATCH.watch);
  }
  // The thread left behind ends later with a burst open: it hands nothing on.
  {
    std::lock_guard lock(BURSTS);
    Field field = *platform::as_field(a_);
    STATE.open = Bursts::Open{field, now_ms(), false};
  }
  stuck->release.count_down();
  stuck->gone.wait();
  {
    std::unique_lock lock(flags->mutex);
    flags->changed.wait(lock, [&] { return flags->finished; });
  }
  EXPECT_TRUE(thread_handed().empty());
  EXPECT_EQ(open(), std::nullopt);
}

}  // namespace
}  // namespace recorder_core::capture::typing
