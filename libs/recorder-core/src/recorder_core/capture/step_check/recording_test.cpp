#include "recorder_core/capture/step_check/recording.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/threads.hpp"
#include "recorder_core/capture/element/internal/test_desk.hpp"
#include "recorder_core/capture/secure/platform/fake.hpp"
#include "recorder_core/capture/step.hpp"
#include "recorder_core/host.hpp"

namespace recorder_core::capture::step_check {
namespace {

using element::testing::Desk;
using std::chrono::milliseconds;

constexpr std::int64_t kStart = 1'700'000'000'000;
constexpr std::int32_t kPid = 10;

// The provider a test host carries: what it was asked, when, and what it was told.
class TestChecks final : public host::StepChecks {
 public:
  struct Asked {
    std::string app;
    std::int64_t at_ms = 0;
  };
  struct Told {
    std::string recording;
    Report report;
  };

  explicit TestChecks(base::clock::Clock& clock) : clock_(clock) {}

  std::vector<Candidate> candidates(const std::optional<Linked>& linked, std::string_view app) override {
    (void)linked;
    std::lock_guard lock(mutex_);
    asked_.push_back({std::string(app), clock_.wall_ms()});
    changed_.notify_all();
    if (before_answer) before_answer();
    return give ? give(app) : std::vector<Candidate>{};
  }
  void record_checks(const std::optional<Linked>& linked, std::string_view recording, const Report& report) override {
    (void)linked;
    std::lock_guard lock(mutex_);
    told_.push_back({std::string(recording), report});
    changed_.notify_all();
  }

  // Waits (bounded) until `n` checks have asked for candidates.
  std::vector<Asked> asked_after(std::size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return asked_.size() >= n; });
    return asked_;
  }
  // Waits (bounded) until `n` reports were told.
  std::vector<Told> told(std::size_t n = 0) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return told_.size() >= n; });
    return told_;
  }

  std::function<std::vector<Candidate>(std::string_view app)> give;
  std::function<void()> before_answer;

 private:
  base::clock::Clock& clock_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Asked> asked_;
  std::vector<Told> told_;
};

Candidate candidate(std::string id, std::string control, std::optional<std::string> role,
                    std::optional<std::string> identifier, std::optional<std::string> label = std::nullopt,
                    std::string app = "com.example.orders") {
  return {std::move(control), std::move(id), std::move(app), std::move(label), std::move(role), std::move(identifier)};
}

class StepChecksWhileRecording : public ::testing::Test {
 public:
  void SetUp() override {
    reset_checker_for_tests();
    set_recording(std::string(32, 'a'));
    last_press_ = LAST_PRESS_MS.load();
    presses_ = PRESSES.load();
    auto services = std::make_shared<Services>();
    services->checked = [this]() -> std::optional<std::pair<std::string, std::optional<Linked>>> {
      std::lock_guard lock(mutex_);
      if (!recording_) return std::nullopt;
      return std::pair{*recording_, std::optional<Linked>()};
    };
    services->draws_for_another = [this](std::int32_t pid) { return pid == drawing_pid_; };
    services->regular_in_front = [] { return std::optional<std::int32_t>(kPid); };
    services->clock = std::shared_ptr<base::clock::Clock>(std::shared_ptr<base::clock::Clock>{}, &clock_);
    scoped_services_.emplace(services_seam().scoped(services));
    scoped_screen_.emplace(secure::screen_seam().scoped(screen_));

    auto provider = std::make_unique<TestChecks>(clock_);
    checks_ = provider.get();
    checks_->give = [](std::string_view app) {
      return std::vector<Candidate>{candidate("save", "save", "AXButton", "save", std::nullopt, std::string(app))};
    };
    host::Host h = host::Host::none();
    h.step_checks = std::move(provider);
    scoped_host_.emplace(host::host_seam().scoped(std::make_shared<const host::Host>(std::move(h))));
  }

  void TearDown() override {
    reset_checker_for_tests();
    // Each guard puts back what it replaced: newest first.
    scoped_host_.reset();
    scoped_screen_.reset();
    scoped_services_.reset();
    step::ASKING = false;
    LAST_PRESS_MS = last_press_;
    PRESSES = presses_;
  }

  // A window of the app with a Save button, at (x, y), 400 x 300.
  element::Ax window_of(std::int32_t pid, double x = 0, double y = 0) {
    auto window = desk_.node("AXWindow", {Desk::frame_pos(x, y), Desk::frame_size(400, 300)}, std::nullopt, pid);
    desk_.node("AXButton",
               {Desk::frame_pos(x + 10, y + 10), Desk::frame_size(60, 20), {"AXIdentifier", std::string("save")}},
               window, pid);
    return window;
  }

  // The press observer's two writes, in its order.
  void press_now() {
    LAST_PRESS_MS = std::uint64_t(clock_.wall_ms());
    PRESSES.fetch_add(1);
  }
  // A click in the app, kept as a step.
  void step_in(std::string app, double x = 50, double y = 50, std::int32_t pid = kPid) {
    press_now();
    recorded(true, pid, std::move(app), std::uint64_t(clock_.wall_ms()), x, y);
  }
  // Until the step-check thread has finished with `n` more checks than `since`, checked or
  // dropped.
  static void until_settled(std::uint64_t since, std::uint64_t n = 1) {
    for (int i = 0; i < 20000 && SETTLED.load() < since + n; ++i) std::this_thread::sleep_for(milliseconds(1));
  }
  void set_recording(std::optional<std::string> id) {
    std::lock_guard lock(mutex_);
    recording_ = std::move(id);
  }
  std::vector<std::string> apps_asked(std::size_t n) {
    std::vector<std::string> out;
    for (const auto& a : checks_->asked_after(n)) out.push_back(a.app);
    return out;
  }

  base::clock::VirtualClock clock_{kStart};
  Desk desk_{clock_};
  std::shared_ptr<secure::platform::FakeScreen> screen_ = std::make_shared<secure::platform::FakeScreen>();
  TestChecks* checks_ = nullptr;
  std::int32_t drawing_pid_ = -1;

 private:
  std::mutex mutex_;
  std::optional<std::string> recording_;
  std::uint64_t last_press_ = 0;
  std::uint64_t presses_ = 0;
  std::optional<base::Seam<Services>::Scoped> scoped_services_;
  std::optional<base::Seam<secure::Screen>::Scoped> scoped_screen_;
  std::optional<base::Seam<const host::Host>::Scoped> scoped_host_;
};

TEST_F(StepChecksWhileRecording, OfTwoQuickStepsOnlyTheSecondIsCheckedTwoSecondsAfterItsPress) {
  screen_->set_windows(kPid, {window_of(kPid)});
  step_in("com.example.one");
  clock_.wait_for_sleepers(1);
  clock_.advance(milliseconds(500));
  step_in("com.example.two");
  clock_.advance(milliseconds(2000));
  auto asked = checks_->asked_after(1);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].app, "com.example.two");
  EXPECT_EQ(asked[0].at_ms, kStart + 2500) << "two seconds after the second press, not before";
  const auto told = checks_->told(1);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].recording, std::string(32, 'a'));
  EXPECT_EQ(told[0].report, (Report{{"save", Outcome::Found}}));
}

TEST_F(StepChecksWhileRecording, APressOrACaptureDuringTheQuietWaitDropsTheCheck) {
  struct Case {
    std::string what;
    std::function<void(StepChecksWhileRecording&)> meanwhile;
  };
  const std::vector<Case> cases = {
      {"a press 1.5 s after the step", [](StepChecksWhileRecording& t) {
         t.clock_.advance(milliseconds(1500));
         t.press_now();
         // Long past the press's own two quiet seconds.
         t.clock_.advance(milliseconds(4000));
       }},
      {"a capture under way when the two seconds are up", [](StepChecksWhileRecording& t) {
         step::ASKING = true;
         t.clock_.advance(milliseconds(2000));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    screen_->set_windows(kPid, {window_of(kPid)});
    step_in("com.example.dropped");
    clock_.wait_for_sleepers(1);
    const std::uint64_t settled = SETTLED.load();
    c.meanwhile(*this);
    until_settled(settled);
    EXPECT_EQ(SETTLED.load(), settled + 1);
    step::ASKING = false;
    // A later step is checked: the thread went on, and the dropped one never came back.
    step_in("com.example.later");
    clock_.advance(milliseconds(2000));
    EXPECT_EQ(apps_asked(1), std::vector<std::string>{"com.example.later"});
  }
}

TEST_F(StepChecksWhileRecording, RecordedQueuesOnlyAnAppTargetsStepsWithTheirKey) {
  struct Case {
    std::string what;
    bool app_target;
    std::optional<std::string> app;
    std::int64_t later_press_ms;  // LAST_PRESS_MS past the step by this much
    std::int32_t pid;
    std::optional<Due> queued;
  };
  const std::string long_key(250, 'k');
  const std::vector<Case> cases = {
      {"a step of the target app", true, " com.example.orders ", 0, 42, Due{"com.example.orders", 5, 6, 0, 42}},
      {"the key cut to 200", true, long_key, 0, 42, Due{long_key.substr(0, 200), 5, 6, 0, 42}},
      {"a view service drawing for another app: the app in front", true, "com.example.orders", 0, 77,
       Due{"com.example.orders", 5, 6, 0, kPid}},
      {"no app key", true, std::nullopt, 0, 42, std::nullopt},
      {"a blank app key", true, "  ", 0, 42, std::nullopt},
      {"the recording targets a screen", false, "com.example.orders", 0, 42, std::nullopt},
      {"a newer press came before", true, "com.example.orders", 1, 42, std::nullopt},
  };
  // The queue stands in for the thread's, so nothing takes from it.
  auto queue = std::make_shared<Queue>(Checker::kQueued);
  {
    std::lock_guard lock(CHECKER().mutex);
    CHECKER().made = true;
    CHECKER().queue = queue;
  }
  drawing_pid_ = 77;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint64_t at = std::uint64_t(clock_.wall_ms());
    LAST_PRESS_MS = at + std::uint64_t(c.later_press_ms);
    recorded(c.app_target, c.pid, c.app, at, 5, 6);
    auto due = queue->try_recv();
    if (due) due->presses = 0;
    EXPECT_EQ(due, c.queued);
  }
  // A full queue drops the ninth without waiting.
  LAST_PRESS_MS = 0;
  for (int i = 0; i < 9; ++i) recorded(true, 42, "com.example.orders", 1, 5, 6);
  EXPECT_EQ(queue->size(), Checker::kQueued);
  EXPECT_EQ(queue->dropped(), 1u);
}

TEST_F(StepChecksWhileRecording, WithoutAProviderNothingIsQueuedAndNoThreadStarts) {
  auto none = host::host_seam().scoped(std::make_shared<const host::Host>(host::Host::none()));
  step_in("com.example.orders");
  std::lock_guard lock(CHECKER().mutex);
  EXPECT_FALSE(CHECKER().made);
}

TEST_F(StepChecksWhileRecording, TheFirstQueuedCheckStartsTheStepCheckThread) {
  auto count = [] { return std::ranges::count(base::testing::thread_names(), std::string("step-check")); };
  EXPECT_EQ(count(), 0);
  step_in("com.example.orders");
  // The thread names itself once it runs.
  for (int i = 0; i < 20000 && count() == 0; ++i) std::this_thread::sleep_for(milliseconds(1));
  EXPECT_EQ(count(), 1);
  step_in("com.example.orders");
  EXPECT_EQ(count(), 1) << "one thread for the process";
  reset_checker_for_tests();
  EXPECT_EQ(count(), 0) << "ended with its queue";
}

TEST_F(StepChecksWhileRecording, ACheckStopsSilentlyWhereTheRulesSaySo) {
  struct Case {
    std::string what;
    std::function<void(StepChecksWhileRecording&, Due&)> make;
    bool asked;  // the provider was asked for candidates
    bool told;
  };
  const std::vector<Case> cases = {
      {"a window under the click", [](auto&, Due&) {}, true, true},
      {"no recording, or a paused one", [](auto& t, Due&) { t.set_recording(std::nullopt); }, false, false},
      {"this program's own process",
       [](auto&, Due& due) { due.pid = windows::own_pid(); }, false, false},
      {"no window under the click", [](auto&, Due& due) { due.x = 400; }, false, false},
      {"the ninth window listed", [](auto& t, Due& due) {
         std::vector<element::Ax> listed;
         for (int i = 0; i < 8; ++i) listed.push_back(t.window_of(kPid, 1000, 0));
         listed.push_back(t.window_of(kPid));
         t.screen_->set_windows(kPid, listed);
         (void)due;
       }, false, false},
      {"no candidates", [](auto& t, Due&) { t.checks_->give = nullptr; }, true, false},
      {"a press before the search", [](auto& t, Due&) { t.checks_->before_answer = [] { PRESSES.fetch_add(1); }; },
       true, false},
      {"candidates of another app only", [](auto& t, Due&) {
         t.checks_->give = [](std::string_view) {
           return std::vector<Candidate>{candidate("save", "save", "AXButton", "save", std::nullopt, "com.other")};
         };
       }, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    screen_->set_windows(kPid, {window_of(kPid)});
    Due due{"com.example.orders", 50, 50, PRESSES.load(), kPid};
    c.make(*this, due);
    Checked checked;
    check(due, checked, *checks_);
    EXPECT_EQ(checks_->asked_after(0).size(), c.asked ? 1u : 0u);
    EXPECT_EQ(checks_->told().size(), c.told ? 1u : 0u);
  }
}

TEST_F(StepChecksWhileRecording, TwentyWindowsARecordingAreCheckedEachOnce) {
  for (std::int32_t pid = 100; pid < 121; ++pid) screen_->set_windows(pid, {window_of(pid)});
  Checked checked;
  auto check_in = [&](std::int32_t pid) { check(Due{"com.example.orders", 50, 50, PRESSES.load(), pid}, checked, *checks_); };
  check_in(100);
  check_in(100);
  EXPECT_EQ(checks_->asked_after(0).size(), 1u) << "the same (app, window) again";
  check(Due{"com.example.other", 50, 50, PRESSES.load(), 100}, checked, *checks_);
  EXPECT_EQ(checks_->asked_after(0).size(), 2u) << "the same window under another app key";
  for (std::int32_t pid = 101; pid < 121; ++pid) check_in(pid);
  EXPECT_EQ(checks_->asked_after(0).size(), 20u) << "the 21st pair is not checked";
  EXPECT_EQ(checked.seen.size(), 20u);
  set_recording(std::string(32, 'b'));
  check_in(120);
  EXPECT_EQ(checks_->asked_after(0).size(), 21u) << "a new recording starts afresh";
  EXPECT_EQ(checked.recording, std::string(32, 'b'));
  EXPECT_EQ(checked.seen.size(), 1u);
}

TEST_F(StepChecksWhileRecording, ACutSearchReportsOnlyWhatItFound) {
  struct Case {
    std::string what;
    int filler_groups;  // 60 buttons each, after the Save button
    Report report;
  };
  const std::vector<Case> cases = {
      {"a complete search", 1,
       {{"save-id", Outcome::Found}, {"save-label", Outcome::Missed}, {"save-menu", Outcome::Found}}},
      {"a search cut at 3,000 elements", 60, {{"save-id", Outcome::Found}, {"save-menu", Outcome::Found}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto window = desk_.node("AXWindow", {Desk::frame_pos(0, 0), Desk::frame_size(400, 300)});
    desk_.node("AXButton", {Desk::frame_pos(10, 10), Desk::frame_size(60, 20), {"AXIdentifier", std::string("save")}},
               window);
    desk_.node("AXMenuItem", {{"AXIdentifier", std::string("menu-save")}}, window);
    for (int g = 0; g < c.filler_groups; ++g) {
      auto group = desk_.node("AXGroup", {}, window);
      for (int i = 0; i < 60; ++i) desk_.node("AXButton", {}, group);
    }
    screen_->set_windows(kPid, {window});
    checks_->give = [](std::string_view) {
      return std::vector<Candidate>{
          candidate("save-id", "save", "AXButton", "save"),
          candidate("save-label", "save", "AXButton", std::nullopt, "Store it"),
          candidate("other-label", "other", "AXButton", std::nullopt, "Nowhere"),
          candidate("save-menu", "menu", "AXMenuItem", "menu-save"),
      };
    };
    Checked checked;
    check(Due{"com.example.orders", 50, 50, PRESSES.load(), kPid}, checked, *checks_);
    const auto told = checks_->told();
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back().report, c.report);
  }
}

TEST_F(StepChecksWhileRecording, AReportHoldsAtMostThirtyVerdicts) {
  screen_->set_windows(kPid, {window_of(kPid)});
  checks_->give = [](std::string_view) {
    std::vector<Candidate> all;
    for (int i = 0; i < 40; ++i) all.push_back(candidate("c" + std::to_string(i), "save", "AXButton", "save"));
    return all;
  };
  Checked checked;
  check(Due{"com.example.orders", 50, 50, PRESSES.load(), kPid}, checked, *checks_);
  const auto told = checks_->told();
  ASSERT_EQ(told.size(), 1u);
  ASSERT_EQ(told[0].report.size(), 30u);
  EXPECT_EQ(told[0].report.front().first, "c0");
  EXPECT_EQ(told[0].report.back().first, "c29");
}

TEST(StepCheckReport, AMissNeedsACompleteSearchARoleAndASiblingWayThatFound) {
  Desk desk;
  const auto element = desk.node("AXButton");
  struct Case {
    std::string what;
    std::vector<Candidate> candidates;
    std::vector<bool> found;
    bool complete;
    Report report;
  };
  const auto by_id = [](std::string id, std::string control, std::string role = "AXButton") {
    return candidate(std::move(id), std::move(control), std::move(role), "x");
  };
  const std::vector<Case> cases = {
      {"found, and its sibling missed", {by_id("a", "c"), by_id("b", "c")}, {true, false}, true,
       {{"a", Outcome::Found}, {"b", Outcome::Missed}}},
      {"no sibling found", {by_id("a", "c"), by_id("b", "c")}, {false, false}, true, {}},
      {"the sibling is another control", {by_id("a", "c"), by_id("b", "d")}, {true, false}, true,
       {{"a", Outcome::Found}}},
      {"an incomplete search", {by_id("a", "c"), by_id("b", "c")}, {true, false}, false, {{"a", Outcome::Found}}},
      {"a blank role", {by_id("a", "c"), candidate("b", "c", " ", std::nullopt, "Save")}, {true, false}, true,
       {{"a", Outcome::Found}}},
      {"a menu item", {by_id("a", "c"), by_id("b", "c", "AXMenuItem")}, {true, false}, true, {{"a", Outcome::Found}}},
      {"a menu-bar item", {by_id("a", "c"), by_id("b", "c", "AXMenuBarItem")}, {true, false}, true,
       {{"a", Outcome::Found}}},
      {"a Dock item", {by_id("a", "c"), by_id("b", "c", "AXDockItem")}, {true, false}, true, {{"a", Outcome::Found}}},
      {"no way", {by_id("a", "c"), candidate("b", "c", "AXButton", std::nullopt)}, {true, false}, true,
       {{"a", Outcome::Found}}},
      {"another app's candidate, even found",
       {candidate("a", "c", "AXButton", "x", std::nullopt, "com.other"), by_id("b", "c")}, {true, false}, true, {}},
      {"found ways keep the candidates' order", {by_id("b", "c"), by_id("a", "c")}, {true, true}, true,
       {{"b", Outcome::Found}, {"a", Outcome::Found}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Flags flags(c.candidates.size());
    for (std::size_t i = 0; i < c.found.size(); ++i)
      if (c.found[i]) flags.matched(i, element);
    EXPECT_EQ(report_of(c.candidates, flags, c.complete, "com.example.orders", 30), c.report);
  }
  Flags all(3);
  for (std::size_t i = 0; i < 3; ++i) all.matched(i, element);
  const std::vector<Candidate> three = {by_id("a", "c"), by_id("b", "c"), by_id("c", "c")};
  EXPECT_EQ(report_of(three, all, true, "com.example.orders", 2).size(), 2u) << "at most the cap";
}

TEST(StepCheckWays, LookedForKeepsTheCandidatesOrder) {
  const std::vector<Candidate> candidates = {
      candidate("a", "c", "AXButton", "save"),
      candidate("b", "c", std::nullopt, std::nullopt, " Save "),
      candidate("c", "c", std::nullopt, std::nullopt),
  };
  EXPECT_EQ(looked_for(candidates), (std::vector<std::optional<By>>{By(Identifier{"AXButton", "save"}),
                                                                    By(Label{std::nullopt, "save"}), std::nullopt}));
}

}  // namespace
}  // namespace recorder_core::capture::step_check
