#include "recorder_core/capture/tap.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <latch>
#include <thread>
#include <mutex>
#include <string>
#include <vector>

#include "recorder_core/capture/chords.hpp"
#include "recorder_core/capture/never.hpp"
#include "recorder_core/capture/target/platform/fake.hpp"
#include "recorder_core/capture/windows.hpp"
#include "recorder_core/capture/windows/platform/fake.hpp"
#include "recorder_core/capture/tap/platform/fake.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/session/recording/ends.hpp"
#include "shell/platform/headless.hpp"

namespace recorder_core::capture::tap {
namespace {

namespace rec = session::recording;
using platform::Event;
using T = Event::Type;

constexpr std::uint64_t kCmd = 0x100000;
constexpr std::uint64_t kCtrl = 0x40000;
constexpr std::uint64_t kShift = 0x20000;
constexpr std::uint64_t kAlt = 0x80000;

// Everything the tap handed on, as one line each.
class Heard {
 public:
  void add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
    changed_.notify_all();
  }
  std::vector<std::string> wait_for(std::size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return lines_.size() >= n; });
    return lines_;
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

std::string keys_of(const ModifierKeys& k) {
  return std::string(k.ctrl ? "C" : "") + (k.alt ? "A" : "") + (k.shift ? "S" : "") + (k.cmd ? "M" : "");
}

class TapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headless_ = shell::platform::Headless::make({});
    shell::Builder builder;
    shell::Context context;
    context.identifier = "com.example.orlumo";
    app_ = *builder.build(std::move(context), headless_);
    auto r = std::make_shared<Receivers>();
    r->observe_click = [this](const shell::App&, const Click& c, std::optional<std::int32_t> pid) {
      heard_.add(fmt::format("click {} {} {} {}{} pid {}", c.x, c.y, keys_of(c.keys), c.clicks,
                             c.right ? " right" : "", pid ? std::to_string(*pid) : "none"));
    };
    r->observe_release = [this](const shell::App&, double x, double y) {
      heard_.add(fmt::format("release {} {}", x, y));
    };
    r->observe_chord = [this](const shell::App&, const title::Chord& c, std::optional<std::int32_t>, double,
                              double) {
      heard_.add(fmt::format("chord {} {}", c.key, keys_of({c.held[0], c.held[1], c.held[2], c.held[3]})));
    };
    r->on_key = [this] { heard_.add("key"); };
    r->report_dropped = [this](const shell::App&, rec::DropReason reason, std::uint64_t n) {
      heard_.add(fmt::format("dropped {} {}", rec::code(reason), n));
    };
    r->close_elsewhere = [this](const shell::App&, rec::EndReason reason) {
      heard_.add(fmt::format("closed {}", rec::code(reason)));
    };
    r->chords_on = [this] { return chords_on_; };
    r->listen_granted = [this] { return granted_; };
    receivers_ = r;
  }
  void TearDown() override {
    uninstall();
    UNREPORTED_DROPS.store(0);
  }

  static Event down(double x, double y, std::uint64_t flags = 0, std::int64_t clicks = 1, std::int64_t pid = 55) {
    return Event{T::LeftDown, x, y, clicks, flags, pid};
  }
  static Event key(std::int64_t code, std::uint64_t flags, bool repeat = false) {
    Event e{T::KeyDown};
    e.key_code = code;
    e.flags = flags;
    e.autorepeat = repeat;
    return e;
  }

  bool chords_on_ = false;
  bool granted_ = false;
  Heard heard_;
  std::shared_ptr<Receivers> receivers_;
  platform::FakeTapPlatform fake_;
  base::Seam<platform::TapPlatform>::Scoped scoped_tap_ = platform::tap_seam().scoped(fake_);
  std::optional<base::Seam<Receivers>::Scoped> scoped_receivers_;
  std::shared_ptr<shell::platform::Headless> headless_;
  std::optional<shell::App> app_;

  void start() {
    scoped_receivers_.reset();
    scoped_receivers_.emplace(receivers_seam().scoped(receivers_));
    ASSERT_TRUE(install(*app_));
  }
};

TEST_F(TapTest, InstallingTwiceWhileLiveKeepsTheOneTap) {
  start();
  ASSERT_TRUE(install(*app_));
  EXPECT_EQ(fake_.masks().size(), 1u);
  EXPECT_EQ(fake_.open_taps(), 1);
  uninstall();
  EXPECT_EQ(fake_.open_taps(), 0);
  uninstall();  // nothing held: nothing to do
}

TEST_F(TapTest, EventsReachTheirReceiversInOrder) {
  chords_on_ = granted_ = true;
  start();
  Event right{T::RightDown, 5, 6, 1, 0, -1};
  fake_.push({down(1.5, 2, kCmd | kShift, 0), {T::LeftUp, 3, 4}, right, down(7, 8, 0, 2, 0x80000000LL)});
  fake_.push({key(1, kCmd), key(1, kCmd, true), key(1, kCmd, true), key(48, kCtrl | kShift), key(0, kAlt),
              key(0, kShift), key(76, kCmd), key(124, kCmd)});
  const std::vector<std::string> want = {
      "click 1.5 2 SM 1 pid 55", "release 3 4",      "click 5 6  1 right pid none", "click 7 8  2 pid none",
      "chord S M",               "chord ⇥ CS",       "key",                         "key",
      "chord → M",
  };
  EXPECT_EQ(heard_.wait_for(want.size()), want);
}

TEST_F(TapTest, TheMaskAsksForKeysOnlyWhenChordsAreOnAndAllowed) {
  struct Case {
    bool on;
    bool granted;
    bool refuse_keys;
    std::vector<std::uint64_t> masks;
  };
  const std::vector<Case> cases = {
      {false, false, false, {14}}, {true, false, false, {14}},      {false, true, false, {14}},
      {true, true, false, {1038}}, {true, true, true, {1038, 14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("on {} granted {} refused {}", c.on, c.granted, c.refuse_keys));
    platform::FakeTapPlatform fake;
    if (c.refuse_keys) fake.refuse(1038);
    auto scoped = platform::tap_seam().scoped(fake);
    chords_on_ = c.on;
    granted_ = c.granted;
    start();
    EXPECT_EQ(fake.masks(), c.masks);
    uninstall();
  }
  EXPECT_EQ(platform::mask_for(false, true, true), 14u);  // forwarding never listens to keys
}

TEST_F(TapTest, ATapThatCannotStartSaysWhy) {
  struct Case {
    const char* why;
    bool refuse;
    bool fail_set_up;
    StartError want;
  };
  const std::vector<Case> cases = {
      {"refused", true, false, StartError::Refused},
      {"no run loop", false, true, StartError::NotSetUp},
  };
  start();
  uninstall();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    platform::FakeTapPlatform fake;
    if (c.refuse) fake.refuse(14);
    fake.fail_set_up(c.fail_set_up);
    auto scoped = platform::tap_seam().scoped(fake);
    auto result = install(*app_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.want);
    EXPECT_EQ(fake.open_taps(), 0);
  }
}

TEST_F(TapTest, ALostTapEndsTheRecordingAndAFreshInstallStartsAgain) {
  struct Case {
    const char* why;
    std::function<void(platform::FakeTapPlatform&)> lose;
  };
  const std::vector<Case> cases = {
      {"disabled by a timeout", [](auto& f) { f.push({Event{T::DisabledByTimeout}}); }},
      {"run loop dry", [](auto& f) { f.run_dry(); }},
      // The notice meets a full queue and is lost; the tap still counts as gone.
      {"notice dropped", [](auto& f) {
         std::vector<Event> events(platform::kObservedSlots, Event{T::LeftUp});
         events.push_back(Event{T::DisabledByUserInput});
         f.push(std::move(events));
       }},
  };
  start();
  uninstall();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Heard heard;
    platform::FakeTapPlatform fake;
    auto scoped = platform::tap_seam().scoped(fake);
    auto r = std::make_shared<Receivers>(*receivers_);
    r->observe_release = [](const shell::App&, double, double) {};
    r->close_elsewhere = [&](const shell::App&, rec::EndReason reason) { heard.add(std::string(rec::code(reason))); };
    auto scoped_r = receivers_seam().scoped(r);
    ASSERT_TRUE(install(*app_));
    c.lose(fake);
    EXPECT_EQ(heard.wait_for(1), std::vector<std::string>{"captureLost"});
    uninstall();
  }
}

TEST_F(TapTest, APressThatFindsTheQueueFullIsReportedBehindOnce) {
  start();
  std::vector<Event> events;
  for (std::size_t i = 0; i <= platform::kObservedSlots; ++i) events.push_back(down(static_cast<double>(i), 0));
  fake_.push(std::move(events));
  auto lines = heard_.wait_for(platform::kObservedSlots + 1);
  EXPECT_EQ(lines.back(), "dropped behind 1");
  EXPECT_EQ(lines[platform::kObservedSlots - 1], "click 63 0  1 pid 55");
  fake_.push({down(100, 0)});
  lines = heard_.wait_for(platform::kObservedSlots + 2);
  EXPECT_EQ(lines.back(), "click 100 0  1 pid 55");  // no second report
}

TEST_F(TapTest, EachPressIsJudgedAgainstOneWindowListing) {
  windows::platform::FakeWindowServer server;
  auto scoped_server = windows::platform::server_seam().scoped(server);
  server.set_on_screen(std::vector<windows::platform::Entry>{
      windows::platform::FakeWindowServer::entry(1, 55, 0, 0, 0, 400, 300),
      windows::platform::FakeWindowServer::entry(2, 56, 0, 0, 0, 800, 600)});
  target::platform::FakeWorkspace workspace;
  workspace.set_processes({{55, {.name = "Editor", .bundle = "com.example.editor"}},
                           {56, {.name = "Vault", .bundle = "com.example.vault"}}});
  auto scoped_workspace = target::platform::workspace_seam().scoped(workspace);
  preferences::load_from(std::nullopt);
  preferences::change_at(std::nullopt, [](preferences::Preferences& p) {
    p.neverRecord = {{.bundle = "com.example.vault", .name = "Vault"}};
  });
  // What press observation asks of the window list: the press scope, the never-recorded apps,
  // the outcome watch's start.
  receivers_->observe_click = [this](const shell::App&, const Click& c, std::optional<std::int32_t> pid) {
    (void)windows::on_screen();
    const bool never = never::excludes_press(pid, c.x, c.y);
    (void)windows::on_screen();
    heard_.add(fmt::format("click {} never {}", c.x, never));
  };
  start();
  fake_.push({down(10, 10)});
  EXPECT_EQ(heard_.wait_for(1).back(), "click 10 never false");
  EXPECT_EQ(server.listings(), 1);
  fake_.push({down(500, 10)});
  EXPECT_EQ(heard_.wait_for(2).back(), "click 500 never true");
  EXPECT_EQ(server.listings(), 2);
  uninstall();
  preferences::reset_for_tests();
}

// A system that takes its time to make the tap.
class SlowTapPlatform : public platform::TapPlatform {
 public:
  std::expected<std::unique_ptr<platform::Tap>, platform::CreateError> create(
      std::uint64_t mask, std::function<void(const Event&)> callback) override {
    entered.count_down();
    release.wait();
    return inner.create(mask, std::move(callback));
  }
  std::latch entered{1};
  std::latch release{1};
  platform::FakeTapPlatform inner;
};

TEST_F(TapTest, AThreadThatDoesNotReportInFiveSecondsIsStoppedAndNotStarted) {
  start();
  uninstall();
  SlowTapPlatform slow;
  auto scoped = platform::tap_seam().scoped(slow);
  base::clock::VirtualClock clock;
  auto scoped_clock = clock_seam().scoped(clock);
  std::optional<std::expected<void, StartError>> result;
  std::thread installer([&] { result = install(*app_); });
  clock.wait_for_sleepers(1);
  clock.advance(platform::kStartWait - std::chrono::milliseconds(1));
  clock.advance(std::chrono::milliseconds(1));
  while (clock.sleepers() != 0) std::this_thread::yield();  // the opener gave up
  slow.release.count_down();  // the late tap is made and then torn down unused
  installer.join();
  ASSERT_TRUE(result);
  ASSERT_FALSE(*result);
  EXPECT_EQ(result->error(), StartError::NotStarted);
  while (platform::given_up_threads() != 0) std::this_thread::yield();
  EXPECT_EQ(slow.inner.open_taps(), 0);
}

TEST_F(TapTest, ASetUpThatNeverReturnsLeavesInstallAndUninstallFree) {
  start();
  uninstall();
  SlowTapPlatform slow;
  base::clock::VirtualClock clock;
  auto scoped_clock = clock_seam().scoped(clock);
  {
    auto scoped = platform::tap_seam().scoped(slow);
    auto installing = std::async(std::launch::async, [&] { return install(*app_); });
    slow.entered.wait();
    clock.wait_for_sleepers(1);
    clock.advance(platform::kStartWait);
    // A guard only: the answer comes as soon as the wait is over.
    ASSERT_EQ(installing.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "install hangs";
    auto result = installing.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), StartError::NotStarted);
    EXPECT_EQ(platform::given_up_threads(), 1);
  }
  // The stuck thread holds nothing: removing and installing afresh go on at once.
  uninstall();
  auto again = std::async(std::launch::async, [&] { return install(*app_); });
  ASSERT_EQ(again.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "a second install hangs";
  EXPECT_TRUE(again.get());
  EXPECT_EQ(fake_.open_taps(), 1);
  uninstall();
  // Once its set-up returns, the late tap is torn down unused and the thread ends.
  slow.release.count_down();
  while (platform::given_up_threads() != 0) std::this_thread::yield();
  EXPECT_EQ(slow.inner.open_taps(), 0);
  EXPECT_EQ(slow.inner.masks().size(), 1u);
}

TEST(TapStartError, ShowsItsWords) {
  EXPECT_EQ(text(StartError::NotStarted), "Click capture could not start. Try again.");
  EXPECT_EQ(text(StartError::NotSetUp), "Click capture could not be set up. Try again.");
}

TEST(TapModifierKeys, ReadEachFlagByItsBit) {
  EXPECT_EQ(ModifierKeys::of_flags(kCtrl), (ModifierKeys{true, false, false, false}));
  EXPECT_EQ(ModifierKeys::of_flags(kAlt), (ModifierKeys{false, true, false, false}));
  EXPECT_EQ(ModifierKeys::of_flags(kShift), (ModifierKeys{false, false, true, false}));
  EXPECT_EQ(ModifierKeys::of_flags(kCmd | 0x1), (ModifierKeys{false, false, false, true}));
  EXPECT_EQ(platform::pid_of(2147483647), 2147483647);
  EXPECT_EQ(platform::pid_of(2147483648LL), std::nullopt);
  EXPECT_EQ(platform::pid_of(0), std::nullopt);
}

TEST(Keycaps, NameEachKeyAsAStepShowsIt) {
  const std::vector<std::pair<std::uint16_t, std::optional<std::string_view>>> cases = {
      {0, "A"},   {36, "↩"}, {42, "\\"}, {49, "Space"}, {50, "`"},         {53, "⎋"},
      {126, "↑"}, {10, {}},  {76, {}},   {127, {}},     {0xFFFF, {}},
  };
  for (const auto& [code, want] : cases) EXPECT_EQ(chords::keycap(code), want) << code;
  const auto all = chords::keycaps();
  ASSERT_EQ(all.size(), 73u);
  EXPECT_EQ(all.front(), (std::pair<std::uint16_t, std::string_view>{0, "A"}));
  EXPECT_EQ(all[1], (std::pair<std::uint16_t, std::string_view>{1, "S"}));
  EXPECT_EQ(all.back(), (std::pair<std::uint16_t, std::string_view>{126, "↑"}));
}

}  // namespace
}  // namespace recorder_core::capture::tap
