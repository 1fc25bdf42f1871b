#include "recorder_core/journey/typing.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "recorder_core/capture/element/internal/test_desk.hpp"
#include "recorder_core/capture/typing/platform/fake.hpp"
#include "recorder_core/journey.hpp"

namespace recorder_core::journey::typing {
namespace {

using namespace std::chrono_literals;
using capture::element::testing::Desk;
using capture::typing::platform::FakeObservers;

constexpr std::int32_t kNotes = 10;  // its field A has the focus, B does not
constexpr std::int32_t kMail = 20;   // its field C has the focus

struct WatchAct {
  enum Kind { Observe, Focus, Value, FocusNow, Refuse, Accept } kind;
  std::int32_t pid = 0;  // Observe, Refuse, Accept
  char field = 0;        // Focus, Value, FocusNow
};
WatchAct observe(std::int32_t pid) { return {WatchAct::Observe, pid, 0}; }
WatchAct focus(char f) { return {WatchAct::Focus, 0, f}; }
WatchAct value(char f) { return {WatchAct::Value, 0, f}; }
// The app's focused element becomes that field, with no notification.
WatchAct focus_now(char f) { return {WatchAct::FocusNow, 0, f}; }
WatchAct refuse(std::int32_t pid) { return {WatchAct::Refuse, pid, 0}; }
WatchAct accept(std::int32_t pid) { return {WatchAct::Accept, pid, 0}; }

struct WatchCase {
  const char* name;
  std::vector<WatchAct> acts;
  std::vector<Noticed> told;  // everything the driver hears, in order
};
void PrintTo(const WatchCase& c, std::ostream* os) { *os << c.name; }

class TypingWatchTest : public ::testing::Test {
 protected:
  ~TypingWatchTest() override { drop_watch(); }
  // Drops the watch; a slice under way on the fake ends when the clock reaches its end.
  void drop_watch() {
    std::atomic<bool> dropped{false};
    std::thread dropper([&] {
      watch_.reset();
      dropped.store(true);
    });
    while (!dropped.load()) {
      clock_.advance(kPass);
      std::this_thread::yield();
    }
    dropper.join();
  }
  // Waits (moving the virtual clock pass by pass) until `holds`; false after ten real seconds.
  template <class F>
  bool until(F holds) {
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (!holds()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      clock_.advance(kPass);
      std::this_thread::yield();
    }
    return true;
  }
  // The next `n` notices, as the driver receives them.
  std::vector<Noticed> next(std::size_t n) {
    std::vector<Noticed> out;
    auto& real = base::clock::system();
    const auto give_up = real.now() + std::chrono::seconds(10);
    while (out.size() < n) {
      auto got = notices_->recv_until(real, give_up);
      if (!got) break;
      out.push_back(*got);
    }
    return out;
  }
  // Fired, then handed to the watch: a later act finds it handled.
  void fire(bool is_focus, char f) {
    is_focus ? observers_.fire_focus(field(f)) : observers_.fire_value(field(f));
    observers_.wait_delivered();
  }
  const capture::element::Ax& field(char f) const { return f == 'A' ? a_ : f == 'B' ? b_ : c_; }
  void act(const WatchAct& a) {
    switch (a.kind) {
      case WatchAct::Observe: {
        watch_->observe(a.pid);
        const std::size_t asked = observers_.asked().size();
        if (a.pid == 0) {
          ASSERT_TRUE(until([&] { return !observers_.attached(); })) << "still attached";
        } else {
          // Attached, or refused at least once.
          ASSERT_TRUE(until([&] { return observers_.attached() == a.pid || observers_.asked().size() > asked; }));
        }
        break;
      }
      case WatchAct::Focus:
        fire(true, a.field);
        break;
      case WatchAct::Value:
        fire(false, a.field);
        break;
      case WatchAct::FocusNow:
        desk_.fake->set(a.field == 'C' ? mail_ : notes_app_, "AXFocusedUIElement", field(a.field));
        break;
      case WatchAct::Refuse:
        observers_.refuse(a.pid);
        break;
      case WatchAct::Accept: {
        observers_.accept(a.pid);
        ASSERT_TRUE(until([&] { return observers_.attached() == a.pid; }));
        break;
      }
    }
  }

  base::clock::VirtualClock clock_;
  base::Seam<base::clock::Clock>::Scoped scoped_clock_ =
      clock_seam().scoped(std::shared_ptr<base::clock::Clock>(std::shared_ptr<base::clock::Clock>{}, &clock_));
  Desk desk_{clock_};
  capture::element::Ax notes_app_ = desk_.node("AXApplication", {}, std::nullopt, kNotes);
  capture::element::Ax a_ = desk_.node("AXTextField", {}, notes_app_, kNotes);
  capture::element::Ax b_ = desk_.node("AXTextField", {}, notes_app_, kNotes);
  capture::element::Ax mail_ = desk_.node("AXApplication", {}, std::nullopt, kMail);
  capture::element::Ax c_ = desk_.node("AXTextArea", {}, mail_, kMail);
  bool apps_ = [this] {
    desk_.fake->app_element(kNotes, notes_app_);
    desk_.fake->set(notes_app_, "AXFocusedUIElement", a_);
    desk_.fake->app_element(kMail, mail_);
    desk_.fake->set(mail_, "AXFocusedUIElement", c_);
    return true;
  }();
  std::shared_ptr<FakeObservers> fakes_ = std::make_shared<FakeObservers>(clock_);
  FakeObservers& observers_ = *fakes_;
  base::Seam<capture::typing::platform::Observers>::Scoped scoped_observers_ =
      capture::typing::platform::observers_seam().scoped(fakes_);
  std::shared_ptr<base::threads::Channel<Noticed>> notices_ = std::make_shared<base::threads::Channel<Noticed>>(64);
  std::unique_ptr<Watch> watch_;
};

class TypingWatchCases : public TypingWatchTest, public ::testing::WithParamInterface<WatchCase> {};

TEST_P(TypingWatchCases, TellsTheDriverWhatTheFocusedElementDid) {
  const WatchCase& c = GetParam();
  watch_ = open(notices_);
  ASSERT_TRUE(watch_);
  for (const WatchAct& a : c.acts) {
    act(a);
    if (HasFatalFailure()) return;
  }
  // The last act of each case is heard: nothing that should not have been told comes first.
  EXPECT_EQ(next(c.told.size()), c.told);
  drop_watch();
  EXPECT_EQ(observers_.attached(), std::nullopt);
  EXPECT_EQ(notices_->size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Watch, TypingWatchCases,
    ::testing::Values(
        WatchCase{"AFocusChangeAndTheFocusedFieldsValue",
                  {observe(kNotes), value('A'), focus('B')},
                  {Noticed::Typed, Noticed::FocusMoved}},
        WatchCase{"AnotherElementsValueIsNotTyping", {observe(kNotes), value('B'), focus('B')}, {Noticed::FocusMoved}},
        WatchCase{"TheFocusIsReadWhenTheValueChanges",
                  {observe(kNotes), focus_now('B'), value('A'), value('B'), focus('A')},
                  {Noticed::Typed, Noticed::FocusMoved}},
        WatchCase{"TypingWithNoAppIsNotHeard", {value('A'), observe(kNotes), focus('B')}, {Noticed::FocusMoved}},
        WatchCase{"TypingInAnotherAppBeforeTheWatchAttaches",
                  {observe(kMail), value('A'), observe(kNotes), focus('B')},
                  {Noticed::FocusMoved}},
        WatchCase{"ChangingTheAppFollowsItsFocus",
                  {observe(kNotes), observe(kMail), value('C'), value('A'), focus('C')},
                  {Noticed::Typed, Noticed::FocusMoved}},
        WatchCase{"NoAppDetachesAndTypingAfterItIsNotHeard",
                  {observe(kNotes), observe(0), value('A'), focus('A'), observe(kNotes), value('A')},
                  {Noticed::Typed}},
        WatchCase{"ARefusedAttachIsTriedAgainOnTheNextPass",
                  {refuse(kNotes), observe(kNotes), accept(kNotes), value('A'), focus('B')},
                  {Noticed::Typed, Noticed::FocusMoved}}),
    [](const ::testing::TestParamInfo<WatchCase>& info) { return std::string(info.param.name); });

TEST_F(TypingWatchTest, AFullChannelDropsTheNotice) {
  notices_ = std::make_shared<base::threads::Channel<Noticed>>(1);
  watch_ = open(notices_);
  ASSERT_TRUE(watch_);
  act(observe(kNotes));
  fire(true, 'B');
  fire(false, 'A');
  ASSERT_TRUE(until([&] { return notices_->dropped() == 1; }));
  EXPECT_EQ(notices_->try_recv(), Noticed::FocusMoved);
  fire(false, 'A');
  EXPECT_EQ(next(1), std::vector<Noticed>{Noticed::Typed});
}

TEST_F(TypingWatchTest, DroppingTheWatchEndsARestAtOnce) {
  watch_ = open(notices_);
  ASSERT_TRUE(watch_);
  clock_.wait_for_sleepers(1);  // no app: the pass rests
  const auto before = clock_.now();
  watch_.reset();
  EXPECT_EQ(clock_.now(), before);
  EXPECT_TRUE(observers_.asked().empty());
}

class RefusedThreads : public Threads {
 public:
  std::optional<std::jthread> spawn(std::string name, std::function<void(std::stop_token)> body) override {
    (void)body;
    names.push_back(std::move(name));
    return std::nullopt;
  }
  std::vector<std::string> names;
};

TEST_F(TypingWatchTest, ARefusedThreadGivesNoWatch) {
  auto refused = std::make_shared<RefusedThreads>();
  auto scoped = threads_seam().scoped(refused);
  EXPECT_EQ(open(notices_), nullptr);
  EXPECT_EQ(refused->names, std::vector<std::string>{"guided-run-typing"});
}

}  // namespace
}  // namespace recorder_core::journey::typing
