#include "recorder_core/capture/outcome.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/testing/clock.hpp"
#include "recorder_core/capture/element/internal/test_desk.hpp"
#include "recorder_core/capture/windows/platform/fake.hpp"
#include "shell/platform/headless.hpp"

namespace recorder_core::capture::outcome {
namespace {

using namespace std::chrono_literals;
using element::Ax;
using element::Rect;
using element::testing::Desk;
using element::testing::Raw;
using element::testing::RawList;
using windows::Listed;
using windows::platform::FakeWindowServer;

constexpr std::int32_t kApp = 10;
constexpr std::int32_t kOther = 20;
constexpr std::int32_t kAgent = 30;

struct Told {
  std::uint64_t since = 0;
  Outcome outcome = Outcome::window;
  double x = 0;
  double y = 0;
  bool operator==(const Told&) const = default;
};

// A window of an app, as the window server lists it and as its accessibility tree has it.
struct Shown {
  std::uint32_t number = 0;
  std::int32_t pid = kApp;
  std::int64_t layer = 0;
  Rect bounds{100, 100, 400, 300};
};

// An app's accessibility tree: the app element and its windows.
class Tree {
 public:
  Tree(Desk& desk, std::int32_t pid) : desk_(desk), app_(desk.node("AXApplication", {}, std::nullopt, pid)) {
    desk.fake->app_element(pid, app_);
    desk.fake->set(app_, "AXWindows", RawList{});
  }
  const Ax& app() const { return app_; }
  // A window at that frame with that role and subrole.
  Ax window(std::string role, std::optional<std::string> subrole, Rect at) {
    auto w = desk_.node(std::move(role), attributes(subrole, at));
    windows_.items.push_back(w);
    desk_.fake->set(app_, "AXWindows", windows_);
    return w;
  }
  // A child of the window.
  Ax child(const Ax& parent, std::string role, std::optional<std::string> subrole, Rect at) {
    return desk_.node(std::move(role), attributes(subrole, at), parent);
  }

 private:
  static std::vector<std::pair<std::string, Raw>> attributes(const std::optional<std::string>& subrole,
                                                             Rect at) {
    std::vector<std::pair<std::string, Raw>> attrs{Desk::frame_pos(at.x, at.y),
                                                   Desk::frame_size(at.width, at.height)};
    if (subrole) attrs.emplace_back("AXSubrole", *subrole);
    return attrs;
  }
  Desk& desk_;
  Ax app_;
  RawList windows_;
};

// The screen, the accessibility desk and the session's side, all in memory; the watcher runs on
// the test's thread and virtual time moves on whenever it sleeps.
struct Watches : ::testing::Test {
  base::clock::SleepThroughClock clock;
  base::Seam<base::clock::Clock>::Scoped scoped_clock = clock_seam().scoped(clock);
  Desk desk;
  Tree tree{desk, kApp};
  std::shared_ptr<FakeWindowServer> server = std::make_shared<FakeWindowServer>();
  base::Seam<windows::platform::WindowServer>::Scoped scoped_server =
      windows::platform::server_seam().scoped(server);
  std::vector<Told> told;
  std::shared_ptr<Services> services = std::make_shared<Services>(
      Services{.outcome_seen = [this](const shell::App&, std::uint64_t since, Outcome o, double x, double y) {
        told.push_back({since, o, x, y});
      }});
  base::Seam<Services>::Scoped scoped_services = services_seam().scoped(services);
  shell::App app{shell::platform::Headless::make({})};
  std::unique_ptr<base::threads::Channel<Watching>> queue = fresh();
  base::clock::Instant start = clock.now();

  Watches() {
    LIVE.end();
    desk.fake->processes({{kApp, "Notes"}, {kOther, "Mail"}, {kAgent, " MenuBarAgent "}});
  }
  ~Watches() override { LIVE.end(); }

  static std::unique_ptr<base::threads::Channel<Watching>> fresh() {
    return std::make_unique<base::threads::Channel<Watching>>(kQueued);
  }

  void show(const std::vector<Shown>& shown) {
    std::vector<windows::platform::Entry> entries;
    for (const auto& s : shown) {
      entries.push_back(FakeWindowServer::entry(s.number, s.pid, s.layer, s.bounds.x, s.bounds.y,
                                                s.bounds.width, s.bounds.height));
    }
    server->set_on_screen(entries);
  }
  static std::vector<Listed> listed(const std::vector<Shown>& shown) {
    std::vector<Listed> out;
    for (const auto& s : shown) {
      out.push_back({s.number, s.pid, s.layer, {s.bounds.x, s.bounds.y, s.bounds.width, s.bounds.height}});
    }
    return out;
  }
  std::int64_t elapsed_ms() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start).count();
  }

  // A click of the host app at (5, 6) at that press time, with these windows at the press.
  void click(std::uint64_t at, const std::vector<Shown>& before, std::int32_t host = kApp) {
    ASSERT_TRUE(queue->try_send(begun(app, at, host, listed(before), 5, 6)));
  }
  // Runs the watcher until the queue is empty; `at` runs after each sleep, with the time since
  // the start, before the watcher looks.
  void run(std::function<void(std::int64_t ms)> at = {}, bool close_first = true) {
    if (close_first) queue->close();
    clock.on_sleep = [this, at](int) {
      if (at) at(elapsed_ms());
    };
    watch_presses(*queue);
    clock.on_sleep = nullptr;
  }
};

TEST_F(Watches, BeginHandsOutNewIdsAndIgnoresTheHostsWindowsOnScreen) {
  const std::vector<Shown> before{{.number = 1}, {.number = 2, .pid = kOther}, {.number = 3}};
  auto first = begun(app, 7, kApp, listed(before), 1, 2);
  auto second = begun(app, 8, kApp, listed(before), 1, 2);
  EXPECT_EQ(second.id, first.id + 1);
  EXPECT_EQ(first.ignore, (std::vector<std::uint32_t>{1, 3}));
  EXPECT_FALSE(first.from_the_menu_bar);
  LIVE.end();
  auto after_end = begun(app, 9, kAgent, listed(before), 1, 2);
  EXPECT_EQ(after_end.id, second.id + 1) << "ids never repeat";
  EXPECT_TRUE(after_end.from_the_menu_bar);
  EXPECT_EQ(after_end.ignore, (std::vector<std::uint32_t>{1, 2, 3}))
      << "the agent's watch ignores every window";
  std::lock_guard lock(LIVE.mutex);
  ASSERT_TRUE(LIVE.live);
  EXPECT_EQ(LIVE.live->id, after_end.id);
  EXPECT_EQ(LIVE.live->deadline, clock.now() + kWatchFor);
}

TEST_F(Watches, TellsWhatTheNewWindowOfTheAppIs) {
  struct Case {
    std::string why;
    std::string role;
    std::optional<std::string> subrole;
    std::optional<Outcome> want;
  };
  const std::vector<Case> cases{
      {"a standard window", "AXWindow", "AXStandardWindow", Outcome::window},
      {"a dialog", "AXWindow", "AXDialog", Outcome::dialog},
      {"a system dialog", "AXWindow", "AXSystemDialog", Outcome::dialog},
      {"a sheet", "AXSheet", std::nullopt, Outcome::dialog},
      {"a floating window", "AXWindow", "AXFloatingWindow", std::nullopt},
      {"a window without subrole", "AXWindow", std::nullopt, std::nullopt},
      {"a group", "AXGroup", "AXStandardWindow", std::nullopt},
  };
  for (const auto& c : cases) {
    Desk here;
    Tree t(here, kApp);
    auto w = t.window(c.role, c.subrole, {100, 100, 400, 300});
    EXPECT_EQ(kind_of_element(w), c.want) << c.why;
    EXPECT_EQ(kind_of_window(t.app(), {101.5, 98, 402, 300}), c.want) << c.why << ", within 2 points";
  }
}

TEST_F(Watches, MatchesWithinTwoPointsOnEverySide) {
  auto w = tree.window("AXWindow", "AXStandardWindow", {100, 100, 400, 300});
  const std::vector<Ax> all{w};
  EXPECT_TRUE(matching(all, {102, 98, 398, 302}));
  for (Rect off : {Rect{103, 100, 400, 300}, Rect{100, 97, 400, 300}, Rect{100, 100, 403, 300},
                   Rect{100, 100, 400, 297}}) {
    EXPECT_FALSE(matching(all, off)) << off.x << "," << off.y << " " << off.width << "x" << off.height;
  }
  auto no_size = desk.node("AXWindow", {Desk::frame_pos(100, 100)});
  const std::vector<Ax> unsized{no_size};
  EXPECT_FALSE(matching(unsized, {100, 100, 0, 0})) << "a size that does not read";
}

TEST_F(Watches, ASheetOfAWindowIsADialog) {
  auto w = tree.window("AXWindow", "AXStandardWindow", {0, 0, 800, 600});
  tree.child(w, "AXButton", std::nullopt, {200, 20, 400, 200});
  tree.child(w, "AXSheet", std::nullopt, {200, 22, 400, 200});
  EXPECT_EQ(kind_of_window(tree.app(), {200, 22, 400, 200}), Outcome::dialog);
  EXPECT_EQ(kind_of_window(tree.app(), {200, 26, 400, 200}), std::nullopt);
  desk.fake->set(tree.app(), "AXWindows", std::string("not a list"));
  EXPECT_EQ(kind_of_window(tree.app(), {0, 0, 800, 600}), std::nullopt);
}

TEST_F(Watches, RolesNeedARoleText) {
  auto plain = desk.node("AXWindow");
  EXPECT_EQ(role_of(plain), (Role{"AXWindow", std::nullopt}));
  desk.fake->set(plain, "AXRole", element::platform::RawNumber{3});
  EXPECT_EQ(role_of(plain), std::nullopt);
}

TEST_F(Watches, AWindowThatOpensIsReportedForThePress) {
  const std::vector<Shown> before{{.number = 1, .bounds = {0, 0, 800, 600}}, {.number = 2, .pid = kOther}};
  show(before);
  tree.window("AXWindow", "AXStandardWindow", {0, 0, 800, 600});
  tree.child(tree.window("AXWindow", "AXStandardWindow", {900, 0, 800, 600}), "AXSheet", std::nullopt,
             {200, 22, 400, 200});
  click(1000, before);
  run([&](std::int64_t ms) {
    if (ms == 300) {
      show({{.number = 9, .bounds = {200, 22, 400, 200}}, before[0], before[1]});
    }
  });
  EXPECT_EQ(told, (std::vector<Told>{{1000, Outcome::dialog, 5, 6}}));
  EXPECT_EQ(elapsed_ms(), 300) << "found at the first look after it opened";
  std::lock_guard lock(LIVE.mutex);
  EXPECT_FALSE(LIVE.live) << "the report ends the watch";
}

TEST_F(Watches, AWindowThatDoesNotTellIsPassedOverAndAskedAtMostFourTimes) {
  const std::vector<Shown> before{{.number = 1, .bounds = {0, 0, 800, 600}}};
  tree.window("AXWindow", "AXFloatingWindow", {10, 10, 100, 100});
  show({{.number = 5, .bounds = {10, 10, 100, 100}}, before[0]});
  click(1, before);
  run();
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(desk.fake->asked(tree.app(), "AXWindows"), kTries) << "no fifth ask";
  EXPECT_GE(elapsed_ms(), 1200) << "the watch ran to its deadline";

  told.clear();
  queue = fresh();
  tree.window("AXWindow", "AXStandardWindow", {300, 300, 200, 200});
  show({{.number = 5, .bounds = {10, 10, 100, 100}},
        {.number = 6, .bounds = {300, 300, 200, 200}},
        before[0]});
  click(2, before);
  run();
  EXPECT_EQ(told, (std::vector<Told>{{2, Outcome::window, 5, 6}})) << "a window behind it still tells";
}

TEST_F(Watches, WindowsAlreadyThereOrOfOtherAppsTellNothing) {
  tree.window("AXWindow", "AXStandardWindow", {0, 0, 800, 600});
  Tree other(desk, kOther);
  other.window("AXWindow", "AXStandardWindow", {50, 50, 300, 300});
  const std::vector<Shown> before{{.number = 1, .bounds = {0, 0, 800, 600}}};
  show({{.number = 7, .pid = kOther, .bounds = {50, 50, 300, 300}},
        {.number = 8, .pid = kOther, .layer = kMenuLevel},
        before[0]});
  click(1, before);
  run();
  EXPECT_TRUE(told.empty());
}

TEST_F(Watches, MenusAreWindowsAtThePopUpLevel) {
  struct Case {
    std::string why;
    std::int32_t host;
    std::int32_t owner;
    std::optional<Outcome> want;
  };
  const std::vector<Case> cases{
      {"the app's own pop-up", kApp, kApp, Outcome::menu},
      {"the menu-bar agent's click opens any owner's menu", kAgent, kOther, Outcome::menu},
      {"another app's pop-up", kApp, kOther, std::nullopt},
  };
  for (const auto& c : cases) {
    told.clear();
    queue = fresh();
    const std::vector<Shown> before{{.number = 1, .pid = c.owner, .layer = kMenuLevel}};
    show(before);
    click(4, before, c.host);
    run([&](std::int64_t ms) {
      if (ms >= 100) show({{.number = 2, .pid = c.owner, .layer = kMenuLevel}, before[0]});
    });
    std::vector<Told> want;
    if (c.want) want.push_back({4, *c.want, 5, 6});
    EXPECT_EQ(told, want) << c.why;
  }
}

TEST_F(Watches, ASecondSingleClickEndsTheFirstWatch) {
  const std::vector<Shown> before{{.number = 1, .bounds = {0, 0, 800, 600}}};
  show(before);
  tree.window("AXWindow", "AXStandardWindow", {0, 0, 800, 600});
  tree.window("AXWindow", "AXStandardWindow", {20, 20, 200, 200});
  click(100, before);
  run(
      [&](std::int64_t ms) {
        if (ms == 500) {
          LIVE.end();
          click(600, before);
          queue->close();
        }
        if (ms == 700) show({{.number = 3, .bounds = {20, 20, 200, 200}}, before[0]});
      },
      false);
  EXPECT_EQ(told, (std::vector<Told>{{600, Outcome::window, 5, 6}}));
}

TEST_F(Watches, ADoubleClickKeepsTheFirstClicksWatchOpen) {
  tree.window("AXWindow", "AXStandardWindow", {20, 20, 200, 200});
  for (bool double_click : {true, false}) {
    told.clear();
    queue = fresh();
    start = clock.now();
    const std::vector<Shown> before{{.number = 1, .bounds = {0, 0, 800, 600}}};
    show(before);
    click(100, before);
    run([&](std::int64_t ms) {
      if (ms == 300 && double_click) carry_on();
      if (ms == 1300) show({{.number = 3, .bounds = {20, 20, 200, 200}}, before[0]});
    });
    std::vector<Told> want;
    if (double_click) want.push_back({100, Outcome::window, 5, 6});
    EXPECT_EQ(told, want) << "a window 1.0 s after the second click, double click " << double_click;
  }
}

TEST_F(Watches, SinceTakesTheFirstCandidate) {
  const std::vector<Shown> before{{.number = 1, .bounds = {0, 0, 800, 600}}};
  show(before);
  auto since = Since::now(kApp);
  EXPECT_EQ(since.ignore, (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(since.what_opened(), std::nullopt);
  EXPECT_FALSE(since.opened(Outcome::menu));

  tree.window("AXWindow", "AXDialog", {20, 20, 200, 200});
  tree.window("AXWindow", "AXStandardWindow", {0, 0, 900, 700});
  show({{.number = 2, .bounds = {20, 20, 200, 200}}, {.number = 3, .bounds = {0, 0, 900, 700}}, before[0]});
  EXPECT_FALSE(since.opened(Outcome::window)) << "the dialog in front decides";
  EXPECT_TRUE(since.opened(Outcome::dialog));
  EXPECT_EQ(since.what_opened(), Outcome::dialog);
  EXPECT_EQ(since.seen, (Seen{{2, 3}})) << "the tries carry across looks";

  show({{.number = 4, .pid = kOther, .layer = kMenuLevel}, before[0]});
  EXPECT_TRUE(since.opened(Outcome::menu)) << "any new pop-up is a menu for the snapshot";
  EXPECT_EQ(since.what_opened(), Outcome::menu);
}

// The watcher's own thread, started by the first `begin`, on a clock that moves only when told.
TEST(Watcher, BeginStartsTheWatcherThatReports) {
  base::clock::VirtualClock clock;
  auto scoped_clock = clock_seam().scoped(clock);
  Desk desk;
  Tree tree(desk, kApp);
  tree.window("AXWindow", "AXStandardWindow", {20, 20, 200, 200});
  auto server = std::make_shared<FakeWindowServer>();
  auto scoped_server = windows::platform::server_seam().scoped(server);
  server->set_on_screen(std::vector{FakeWindowServer::entry(3, kApp, 0, 20, 20, 200, 200)});
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Told> told;
  auto scoped_services = services_seam().scoped(std::make_shared<Services>(
      Services{.outcome_seen = [&](const shell::App&, std::uint64_t since, Outcome o, double x, double y) {
        std::lock_guard lock(mutex);
        told.push_back({since, o, x, y});
        changed.notify_all();
      }}));
  shell::App app{shell::platform::Headless::make({})};

  begin(app, 42, kApp, {}, 7, 8);
  clock.wait_for_sleepers(1);
  clock.advance(kLookEvery);
  std::unique_lock lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return !told.empty(); }));
  EXPECT_EQ(told, (std::vector<Told>{{42, Outcome::window, 7, 8}}));
}

}  // namespace
}  // namespace recorder_core::capture::outcome
