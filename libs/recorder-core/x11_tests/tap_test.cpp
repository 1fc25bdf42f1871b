// The event tap on the virtual server, driven by xdotool: clicks with their place, count,
// flags and owner; a chord's key code and flags; a held key repeating.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "recorder_core/capture/tap/platform/linux_x11.hpp"
#include "recorder_core/capture/windows/platform/linux_x11.hpp"
#include "x11_desktop.hpp"

namespace recorder_core::capture::tap::platform::x11 {
namespace {

using x11_testing::xdotool;

// A tap run on a thread of its own, as the capture runs it, keeping what it hands over.
class Listening {
 public:
  Listening(TapPlatform& platform, std::uint64_t mask) {
    std::promise<bool> made;
    auto was_made = made.get_future();
    thread_ = std::jthread([&, mask](std::stop_token stop) {
      auto tap = platform.create(mask, [this](const Event& e) {
        std::lock_guard lock(mutex_);
        events_.push_back(e);
        changed_.notify_all();
      });
      if (tap) tap_ = tap->get();
      made.set_value(tap.has_value());
      if (!tap) return;
      while (!stop.stop_requested()) (*tap)->run_slice();
    });
    created = was_made.get();
  }
  // The events once `enough` says they are, or all there are after a long wait.
  std::vector<Event> until(const std::function<bool(const std::vector<Event>&)>& enough) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return enough(events_); });
    return events_;
  }
  // What the server sent the tap of everyone's typing.
  std::uint64_t keys_heard() const { return keys_heard_of(*tap_); }
  bool created = false;

 private:
  static std::uint64_t keys_heard_of(const Tap& tap) { return x11::keys_heard(tap); }
  Tap* tap_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
  std::jthread thread_;
};

std::vector<Event> of_type(const std::vector<Event>& events, Event::Type type) {
  std::vector<Event> out;
  for (const Event& e : events)
    if (e.type == type) out.push_back(e);
  return out;
}

class X11Tap : public x11_testing::X11Test {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(can_listen(*connection));
    platform = make_platform(connection);
  }
  std::shared_ptr<TapPlatform> platform;
};

TEST_F(X11Tap, ClicksReachTheTapWithPlaceCountFlagsAndOwner) {
  auto window = x11_testing::open_window("Clicked", 0x808080, {700, 300, 300, 200});
  ASSERT_TRUE(window) << window.error();
  const auto at = x11_testing::placed(window->number);
  Listening tap(*platform, kButtonsMask);
  ASSERT_TRUE(tap.created);
  const int x = at.x + 40, y = at.y + 30;
  ASSERT_EQ(xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"}), 0);
  auto events = tap.until([](const auto& e) { return of_type(e, Event::Type::LeftUp).size() >= 1; });
  auto downs = of_type(events, Event::Type::LeftDown);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].x, x);
  EXPECT_EQ(downs[0].y, y);
  EXPECT_EQ(downs[0].click_state, 1);
  EXPECT_EQ(downs[0].flags, 0u);
  EXPECT_EQ(downs[0].pid, window->process.pid());
  EXPECT_EQ(of_type(events, Event::Type::LeftUp).front().x, x);

  // Away from the first click, a double click with Shift held, then a right click.
  ASSERT_EQ(xdotool({"mousemove", "--sync", std::to_string(x + 50), std::to_string(y + 50), "keydown", "shift",
                     "click", "--repeat", "2", "--delay", "60", "1", "keyup", "shift", "click", "3"}),
            0);
  events = tap.until([](const auto& e) { return of_type(e, Event::Type::RightDown).size() >= 1; });
  downs = of_type(events, Event::Type::LeftDown);
  ASSERT_EQ(downs.size(), 3u);
  EXPECT_EQ(downs[1].click_state, 1);
  EXPECT_EQ(downs[2].click_state, 2);
  EXPECT_EQ(downs[2].flags, kShiftFlag);
  EXPECT_EQ(of_type(events, Event::Type::LeftUp).back().click_state, 2);
  auto right = of_type(events, Event::Type::RightDown);
  EXPECT_EQ(right[0].click_state, 1);
  EXPECT_EQ(right[0].pid, window->process.pid());
  // Keys were not asked for.
  EXPECT_TRUE(of_type(events, Event::Type::KeyDown).empty());
}

TEST_F(X11Tap, AChordGivesItsKeyCodeFlagsAndTheFrontApp) {
  auto window = x11_testing::open_window("Typed in", 0x606060, {100, 100, 200, 200});
  ASSERT_TRUE(window) << window.error();
  ASSERT_EQ(xdotool({"windowactivate", "--sync", std::to_string(window->number)}), 0);
  Listening tap(*platform, kWithKeysMask);
  ASSERT_TRUE(tap.created);
  ASSERT_EQ(xdotool({"key", "ctrl+shift+k", "super+c"}), 0);
  auto keys = [](const std::vector<Event>& events, std::int64_t code) {
    std::vector<Event> out;
    for (const Event& e : of_type(events, Event::Type::KeyDown))
      if (e.key_code == code) out.push_back(e);
    return out;
  };
  auto events = tap.until([&](const auto& e) { return !keys(e, 8).empty(); });
  auto k = keys(events, 40);
  ASSERT_EQ(k.size(), 1u);
  EXPECT_EQ(k[0].flags, kControlFlag | kShiftFlag);
  EXPECT_FALSE(k[0].autorepeat);
  EXPECT_EQ(k[0].pid, window->process.pid());
  auto c = keys(events, 8);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].flags, kCommandFlag);
  // The modifiers themselves are keys too: Control and Shift.
  EXPECT_EQ(keys(events, 59).size(), 1u);
  EXPECT_EQ(keys(events, 56).size(), 1u);
}

TEST_F(X11Tap, AHeldKeyRepeats) {
  // The server repeats a held key itself, soon and often.
  ASSERT_EQ(x11_testing::run({"xset", "r", "rate", "100", "40"}), 0);
  Listening tap(*platform, kWithKeysMask);
  ASSERT_TRUE(tap.created);
  ASSERT_EQ(xdotool({"keydown", "a", "sleep", "0.5", "keyup", "a", "key", "a"}), 0);
  auto events = tap.until([](const auto& e) {
    auto downs = of_type(e, Event::Type::KeyDown);
    return downs.size() >= 3 && !downs.back().autorepeat;
  });
  auto downs = of_type(events, Event::Type::KeyDown);
  ASSERT_GE(downs.size(), 3u);
  for (const Event& e : downs) EXPECT_EQ(e.key_code, 0);
  EXPECT_FALSE(downs.front().autorepeat);
  for (std::size_t i = 1; i + 1 < downs.size(); ++i) EXPECT_TRUE(downs[i].autorepeat) << i;
  EXPECT_FALSE(downs.back().autorepeat);  // pressed again after its release
}

TEST_F(X11Tap, KeysReachTheProcessOnlyWhileTheTapAsksForThem) {
  struct Case {
    const char* what;
    std::uint64_t mask;
    bool keys;
  };
  const std::vector<Case> cases = {
      {"buttons only", kButtonsMask, false},
      {"buttons and keys", kWithKeysMask, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Listening tap(*platform, c.mask);
    ASSERT_TRUE(tap.created);
    // The click comes after the keys, so once it is heard the keys would have been too.
    ASSERT_EQ(xdotool({"key", "p", "w", "d", "mousemove", "20", "20", "click", "1"}), 0);
    auto events = tap.until([](const auto& e) { return !of_type(e, Event::Type::LeftUp).empty(); });
    ASSERT_FALSE(of_type(events, Event::Type::LeftUp).empty());
    const auto keys = of_type(events, Event::Type::KeyDown);
    if (c.keys) {
      EXPECT_EQ(keys.size(), 3u);
      EXPECT_EQ(tap.keys_heard(), 3u);
    } else {
      EXPECT_TRUE(keys.empty());
      EXPECT_EQ(tap.keys_heard(), 0u);
    }
  }
}

TEST(X11Keys, PositionsMapToKeyCodesAndModifiersToFlags) {
  struct Case {
    std::uint8_t x;
    std::optional<std::uint16_t> code;
  };
  for (const Case& c : std::vector<Case>{{38, 0},   {45, 40},  {9, 53},    {36, 36},    {65, 49},          {22, 51},
                                         {133, 55}, {37, 59},  {50, 56},   {64, 58},    {113, 123},        {67, 122},
                                         {96, 111}, {119, 117}, {8, std::nullopt}, {200, std::nullopt}})
    EXPECT_EQ(key_code_of(c.x), c.code) << int(c.x);
  EXPECT_EQ(flags_of(0), 0u);
  EXPECT_EQ(flags_of(1 | 4), kShiftFlag | kControlFlag);
  EXPECT_EQ(flags_of(8 | 64), kOptionFlag | kCommandFlag);
  EXPECT_EQ(flags_of(16), 0u);  // Num Lock
  EXPECT_EQ(flags_of(2), kCapsLockFlag);
}

}  // namespace
}  // namespace recorder_core::capture::tap::platform::x11
