#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "recorder_core/capture/target.hpp"
#include "recorder_core/capture/target/internal/test_support.hpp"

namespace recorder_core::capture::target {
namespace {

using namespace testing;
using R = Resolved;
using press::Stack;

constexpr std::int32_t kAgent = 50;  // the menu-bar agent: its presses open app 7's menus
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Front to back: app 8's window, app 7's sheet over its window 40, a floating window of app 7
// and a wide one, both over 40's lower part, a background process's window, and 40 itself
// (x 100 to 900, y 100 to 700).
std::vector<Listed> stack_windows() {
  return {listed(60, 8, {200, 200, 300, 300}),   listed(41, 7, {300, 100, 400, 300}),
          listed(43, 7, {50, 600, 1000, 30}, 3), listed(42, 7, {50, 650, 1000, 100}),
          listed(70, 9, {0, 0, 2000, 2000}),     listed(40, 7, {100, 100, 800, 600})};
}

Stack stack_for(R target, std::optional<frame::DisplayBounds> bounds = std::nullopt) {
  return Stack{bounds, stack_windows(), target, [](std::int32_t pid) { return pid != 9; },
               [](std::int32_t pid, double, double) { return pid == kAgent ? 7 : pid; }};
}

TEST(PressScope, WhetherAPressBelongsToTheTarget) {
  const frame::DisplayBounds main{0, 0, 1440, 900};
  struct Case {
    const char* meaning;
    std::optional<Stack> stack;
    bool named;
    std::int32_t pid;
    double x, y;
    bool takes;
  };
  const std::vector<Case> cases = {
      {"the whole screen: no stack", std::nullopt, true, 8, 5000, 5000, true},
      {"display: inside", stack_for(R{R::OnDisplay{}}, main), true, 8, 1439.5, 899.5, true},
      {"display: on its right edge", stack_for(R{R::OnDisplay{}}, main), true, 8, 1440, 10, false},
      {"display: on its bottom edge", stack_for(R{R::OnDisplay{}}, main), true, 8, 10, 900, false},
      {"display: a NaN point", stack_for(R{R::OnDisplay{}}, main), true, 8, kNaN, 10, false},
      {"display: bounds missing", stack_for(R{R::OnDisplay{}}), true, 8, 10, 10, false},
      {"app: named, its own process", stack_for(R{R::App{7}}), true, 7, 5000, 5000, true},
      {"app: named, another app", stack_for(R{R::App{7}}), true, 8, 350, 150, false},
      {"app: named, the menu-bar agent opening its menu", stack_for(R{R::App{7}}), true, kAgent, 10, 5, true},
      {"app: unnamed, its window under the point", stack_for(R{R::App{7}}), false, 0, 850, 150, true},
      {"app: unnamed, another app's window in front", stack_for(R{R::App{7}}), false, 0, 250, 250, false},
      {"app: unnamed, a background process's window skipped", stack_for(R{R::App{9}}), false, 0, 1500, 1500,
       false},
      {"app: unnamed, no window there", stack_for(R{R::App{7}}), false, 0, 3000, 3000, false},
      {"window: on the window itself", stack_for(R{R::Window{40, 7}}), true, 7, 150, 300, true},
      {"window: on its sheet", stack_for(R{R::Window{40, 7}}), true, 7, 650, 150, true},
      {"window: unnamed, on its sheet", stack_for(R{R::Window{40, 7}}), false, 0, 650, 150, true},
      {"window: another window of the app over it, reaching outside its frame",
       stack_for(R{R::Window{40, 7}}), true, 7, 500, 680, false},
      {"window: the same over it, on a higher layer", stack_for(R{R::Window{40, 7}}), true, 7, 500, 610,
       true},
      {"window: another app's window in front", stack_for(R{R::Window{40, 7}}), false, 0, 250, 250, false},
      {"window: named by another app", stack_for(R{R::Window{40, 7}}), true, 8, 150, 300, false},
      {"window: the owner, outside the frame", stack_for(R{R::Window{40, 7}}), true, 7, 950, 150, false},
      {"window: gone from the list", stack_for(R{R::Window{44, 7}}), true, 7, 150, 300, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(press::takes(c.stack, c.named, c.pid, c.x, c.y), c.takes) << c.meaning;
}

TEST(PressScope, AWindowShownWithTheTargetWindow) {
  const Listed t = listed(40, 7, {100, 100, 800, 600});
  struct Case {
    const char* meaning;
    Listed other;
    bool belongs;
  };
  const std::vector<Case> cases = {
      {"the window itself", listed(40, 8, {5000, 5000, 1, 1}, -5), true},
      {"another app's", listed(60, 8, {200, 200, 10, 10}), false},
      {"one point of slack each side", listed(41, 7, {99, 100, 802, 10}), true},
      {"a point and a half to the left", listed(41, 7, {98.5, 100, 10, 10}), false},
      {"a point and a half too wide", listed(41, 7, {100, 100, 801.5, 10}), false},
      {"one point above", listed(41, 7, {100, 99, 10, 10}), true},
      {"its top edge on the bottom edge", listed(41, 7, {100, 700, 10, 10}), false},
      {"reaching far below", listed(41, 7, {100, 600, 800, 1000}), true},
      {"a higher layer anywhere", listed(41, 7, {5000, 5000, 10, 10}, 1), true},
      {"a lower layer inside", listed(41, 7, {200, 200, 10, 10}, -1), true},
      {"a lower layer outside", listed(41, 7, {0, 0, 10, 10}, -1), false},
  };
  for (const Case& c : cases) EXPECT_EQ(press::belongs_with(t, c.other), c.belongs) << c.meaning;

  EXPECT_EQ(press::kept_with(stack_windows(), t), (std::vector<std::uint32_t>{41, 43, 40}));
  EXPECT_EQ(press::frontmost_at(stack_windows(), 7, 650, 150), listed(41, 7, {300, 100, 400, 300}));
  EXPECT_EQ(press::frontmost_at(stack_windows(), 7, 3000, 3000), std::nullopt);
}

TEST(PressScope, TheHostOfAPanelServicePress) {
  const std::vector<Listed> on_screen = {listed(1, 30, {0, 0, 500, 500}), listed(2, 9, {0, 0, 500, 500}),
                                         listed(3, 7, {0, 0, 500, 500})};
  auto regular = [](std::int32_t pid) { return pid != 9; };
  struct Case {
    const char* meaning;
    bool draws;
    std::vector<Listed> windows;
    std::optional<std::int32_t> front;
    std::int32_t host;
  };
  const std::vector<Case> cases = {
      {"not a service", false, on_screen, 5, 30},
      {"the regular app's window under the point", true, on_screen, 5, 7},
      {"no window there: the frontmost regular app", true, {listed(3, 7, {900, 900, 10, 10})}, 5, 5},
      {"no window and no frontmost app", true, {}, std::nullopt, 30},
  };
  for (const Case& c : cases) {
    auto front = [&] { return c.front; };
    EXPECT_EQ(press_host_if(30, c.draws, 100, 100, c.windows, regular, front), c.host) << c.meaning;
  }

  Live live;
  live.processes({{30, {.bundle = "com.apple.appkit.xpc.openAndSavePanelService", .regular = false}},
                  {7, {.bundle = "b.seven"}}});
  live.windows({{listed(1, 30, {0, 0, 500, 500})}, {listed(3, 7, {0, 0, 800, 800})}});
  EXPECT_EQ(press_host_if(30, platform::draws_for_another(30), 100, 100), 7);
}

TEST(PressScope, TheAppOfAMenuBarPress) {
  constexpr std::int32_t kOwn = 99;
  struct Case {
    const char* meaning;
    bool agent;
    std::optional<std::int32_t> front;
    std::optional<std::int32_t> hit;
    std::int32_t app;
  };
  const std::vector<Case> cases = {
      {"not the agent", false, 7, 7, kAgent},
      {"no frontmost regular app", true, std::nullopt, 7, kAgent},
      {"the agent in front", true, kAgent, kAgent, kAgent},
      {"nothing hit", true, 7, std::nullopt, kAgent},
      {"the element is another process's", true, 7, 8, kAgent},
      {"this program in front", true, kOwn, kOwn, kAgent},
      {"the frontmost app's menu", true, 7, 7, 7},
  };
  for (const Case& c : cases) {
    auto front = [&] { return c.front; };
    auto hit = [&](double, double) { return c.hit; };
    EXPECT_EQ(menu_bar_app_if(kAgent, c.agent, 10, 5, front, hit, kOwn), c.app) << c.meaning;
  }
  EXPECT_TRUE(element::is_menu_bar_name(" MenuBarAgent\n"));
  EXPECT_FALSE(element::is_menu_bar_name("MenuBar Agent"));
}

TEST(PressScope, AStackTakenForTheTargetInUse) {
  Live live;
  live.processes({{7, {.bundle = "b.seven"}}, {9, {.regular = false}}});
  live.windows({{listed(40, 7, {100, 100, 800, 600})}, {listed(70, 9, {0, 0, 2000, 2000})}});
  live.displays({{.number = 1, .uuid = uuid(1), .bounds = {0, 0, 1440, 900}},
                 {.number = 2, .uuid = uuid(2), .bounds = {1440, 0, 1920, 1080}}});

  begin(R{R::App{7}});
  auto s = Stack::now();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->bounds, std::nullopt);
  EXPECT_EQ(s->windows.size(), 2u);
  EXPECT_TRUE(press::takes(s, false, 0, 150, 150)) << "the regular app's window, not the background one";
  EXPECT_FALSE(press::takes(s, false, 0, 1500, 1500));

  begin(R{R::OnDisplay{displays::sought_of(identity(2))}});
  s = Stack::now();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->bounds, (frame::DisplayBounds{1440, 0, 1920, 1080}));
  EXPECT_TRUE(press::takes(s, true, 123, 1440, 10));
  EXPECT_FALSE(press::takes(s, true, 123, 1439.5, 10));
}

}  // namespace
}  // namespace recorder_core::capture::target
