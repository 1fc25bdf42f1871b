#include <gtest/gtest.h>

#include <cerrno>

#include "recorder_core/capture/target.hpp"
#include "recorder_core/capture/target/internal/test_support.hpp"

namespace recorder_core::capture::target {
namespace {

using namespace testing;
using R = Resolved;

TEST(AppNow, TrustsAPidOnlyWhileItIsStillTheSameApp) {
  struct Case {
    const char* meaning;
    ChosenApp app;
    Processes processes;
    std::optional<std::int32_t> want;
  };
  const std::vector<Case> cases = {
      {"same bundle, alive", {"One", "b.one", 10}, {{10, {.bundle = "b.one"}}, {5, {.bundle = "b.one"}}}, 10},
      {"quit, another instance runs", {"One", "b.one", 10}, {{20, {.bundle = "b.one"}}}, 20},
      {"pid taken by another app",
       {"One", "b.one", 10},
       {{10, {.bundle = "b.two"}}, {30, {.bundle = "b.one"}}},
       30},
      {"pid taken by another app, none of the bundle",
       {"One", "b.one", 10},
       {{10, {.bundle = "b.two"}}},
       std::nullopt},
      {"bundle id differs in case", {"One", "b.one", 10}, {{10, {.bundle = "B.One"}}}, std::nullopt},
      {"pid a plain process, app had a bundle",
       {"One", "b.one", 10},
       {{10, {.application = false}}},
       std::nullopt},
      {"no bundle id, pid a plain process", {"One", std::nullopt, 10}, {{10, {.application = false}}}, 10},
      {"no bundle id, pid an app without one", {"One", std::nullopt, 10}, {{10, {}}}, 10},
      {"no bundle id, pid now an app with one",
       {"One", std::nullopt, 10},
       {{10, {.bundle = "b.two"}}},
       std::nullopt},
      {"no bundle id, pid gone", {"One", std::nullopt, 10}, {}, std::nullopt},
      {"kill answers EPERM: alive",
       {"One", std::nullopt, 10},
       {{10, {.application = false, .signal_errno = EPERM}}},
       10},
      {"kill answers ESRCH: gone",
       {"One", std::nullopt, 10},
       {{10, {.application = false, .signal_errno = ESRCH}}},
       std::nullopt},
      {"no pid: the bundle's first",
       {"One", "b.one", std::nullopt},
       {{7, {.bundle = "b.one"}}, {9, {.bundle = "b.one"}}},
       7},
      {"pid 0 is never trusted", {"One", std::nullopt, 0}, {{0, {}}}, std::nullopt},
  };
  for (const Case& c : cases) {
    Live live;
    live.processes(c.processes);
    EXPECT_EQ(app_now(c.app, System{}), c.want) << c.meaning;
  }
}

TEST(Resolve, EachKindAgainstTheSystem) {
  const std::vector<FakeDisplay> two = {{.number = 1, .uuid = uuid(1), .bounds = {0, 0, 1440, 900}},
                                        {.number = 2, .uuid = uuid(2), .bounds = {1440, 0, 1920, 1080}}};
  struct Case {
    const char* meaning;
    Choice choice;
    std::vector<FakeDisplay> displays;
    std::expected<Resolved, Unready> want;
  };
  const Choice screen_on_2{ChosenDisplay{identity(2)}, std::nullopt, std::nullopt, Kind::screen};
  const std::vector<Case> cases = {
      {"no display chosen", {}, two, R{R::AnyScreen{}}},
      {"one display attached, another chosen", screen_on_2, {two[0]}, R{R::AnyScreen{}}},
      {"two listed, the chosen one there", screen_on_2, two,
       R{R::OnDisplay{displays::sought_of(identity(2), 2)}}},
      {"two listed, the chosen one unplugged",
       screen_on_2,
       {two[0], {.number = 3, .uuid = uuid(3), .bounds = {1440, 0, 800, 600}}},
       std::unexpected(Unready::DisplayNotConnected)},
      {"the chosen one mirrors a listed one",
       screen_on_2,
       {two[0],
        {.number = 2, .uuid = uuid(2), .bounds = {0, 0, 1440, 900}, .mirrors = 1},
        {.number = 3, .uuid = uuid(3), .bounds = {1440, 0, 800, 600}}},
       R{R::OnDisplay{displays::sought_of(identity(2), 2)}}},
      {"the chosen one attached but not active",
       screen_on_2,
       {two[0],
        {.number = 2, .uuid = uuid(2), .bounds = {1440, 0, 800, 600}, .active = false},
        {.number = 3, .uuid = uuid(3), .bounds = {0, 900, 800, 600}}},
       std::unexpected(Unready::DisplayNotConnected)},
      {"app kind, no app", {.kind = Kind::app}, two, std::unexpected(Unready::NoApp)},
      {"app kind, not open",
       {.app = ChosenApp{"Mail", "b.mail"}, .kind = Kind::app},
       two,
       std::unexpected(Unready::AppNotOpen)},
      {"app kind, open", {.app = ChosenApp{"One", "b.one"}, .kind = Kind::app}, two, R{R::App{7}}},
      {"window kind, no window", {.kind = Kind::window}, two, std::unexpected(Unready::NoWindow)},
      {"window there, owner alive",
       {.window = ChosenWindow{40, 7}, .kind = Kind::window},
       two,
       R{R::Window{40, 7}}},
      {"window gone",
       {.window = ChosenWindow{41, 7}, .kind = Kind::window},
       two,
       std::unexpected(Unready::WindowClosed)},
      {"owner gone",
       {.window = ChosenWindow{40, 8}, .kind = Kind::window},
       two,
       std::unexpected(Unready::WindowClosed)},
      {"owner pid 0",
       {.window = ChosenWindow{42, 0}, .kind = Kind::window},
       two,
       std::unexpected(Unready::WindowClosed)},
  };
  for (const Case& c : cases) {
    Live live;
    live.processes({{7, {.name = "One", .bundle = "b.one"}}, {0, {}}});
    live.windows({{listed(40, 7)}, {listed(42, 0)}});
    live.displays(c.displays);
    EXPECT_EQ(resolve(c.choice, System{}), c.want) << c.meaning;
  }
}

TEST(Resolve, ADisplayListThatCannotBeReadIsTheWholeScreen) {
  Live live;
  live.displays(
      {{.number = 1, .uuid = uuid(1)}, {.number = 2, .uuid = uuid(2), .bounds = {1440, 0, 100, 100}}});
  live.report->fail_online(true);
  const Choice choice{ChosenDisplay{identity(2)}, std::nullopt, std::nullopt, Kind::screen};
  EXPECT_EQ(resolve(choice, System{}), R{R::AnyScreen{}});
  EXPECT_EQ(resolve({.app = ChosenApp{"One", "b.one", 7}, .kind = Kind::app}, Unknown{}),
            std::unexpected(Unready::AppNotOpen));
}

TEST(Unready, EachReasonSaysItsMessage) {
  Live live;
  const std::vector<std::pair<Unready, std::string>> cases = {
      {Unready::DisplayNotConnected, "The display you chose is not connected."},
      {Unready::NoApp, "Choose an app to record."},
      {Unready::AppNotOpen, "The app you chose is not open."},
      {Unready::NoWindow, "Choose a window to record."},
      {Unready::WindowClosed, "The window you chose is closed."},
  };
  for (const auto& [reason, text] : cases) {
    EXPECT_EQ(says(reason), text);
    EXPECT_EQ(&says(reason), &says(reason)) << "looked up once, kept";
  }
}

TEST(TargetInUse, BeginStoresThenAdvancesTheGeneration) {
  Live live;
  EXPECT_TRUE(in_scope(7)) << "before any recording every process is in scope";
  EXPECT_EQ(press::Stack::now(), std::nullopt);

  const auto before = watch::WATCHES.load();
  begin(R{R::App{7}});
  EXPECT_EQ(watch::WATCHES.load(), before + 1);
  EXPECT_EQ(in_use(), R{R::App{7}});
  EXPECT_TRUE(in_scope(7));
  EXPECT_FALSE(in_scope(8));

  begin(R{R::Window{40, 9}});
  EXPECT_EQ(watch::WATCHES.load(), before + 2);
  EXPECT_TRUE(in_scope(9));
  EXPECT_FALSE(in_scope(7));

  begin(R{R::OnDisplay{}});
  EXPECT_TRUE(in_scope(123));
  EXPECT_EQ(for_recording(), R{R::AnyScreen{}}) << "nothing chosen";
}

TEST(Platform, ServicesThatDrawForAnotherApp) {
  struct Case {
    const char* meaning;
    Process process;
    bool draws;
  };
  const std::vector<Case> cases = {
      {"the open and save panels", {.bundle = "com.apple.appkit.xpc.openAndSavePanelService"}, true},
      {"the document pop-overs, in another case",
       {.bundle = "COM.apple.appkit.XPC.documentPopoverViewService"},
       true},
      {"an app extension",
       {.bundle = "b.ext", .bundle_path = "/Applications/X.app/Contents/PlugIns/Share.APPEX/"},
       true},
      {"an app", {.bundle = "b.app", .bundle_path = "/Applications/X.app"}, false},
      {"no bundle path", {.bundle = "b.app"}, false},
      {"not an application",
       {.bundle = "com.apple.appkit.xpc.openAndSavePanelService", .application = false},
       false},
  };
  for (const Case& c : cases) {
    Live live;
    live.processes({{5, c.process}});
    EXPECT_EQ(platform::draws_for_another(5), c.draws) << c.meaning;
  }
  EXPECT_FALSE(is_a_view_service(std::nullopt));
}

TEST(Platform, TheFrontmostAppOnlyWhenRegularAndTheVersion) {
  Live live;
  live.processes({{5, {.regular = true, .version = "2.1"}}, {6, {.regular = false}}});
  EXPECT_EQ(platform::version_of(5), "2.1");
  EXPECT_EQ(platform::version_of(6), std::nullopt);
  live.workspace->set_frontmost(5);
  EXPECT_EQ(platform::regular_in_front(), 5);
  EXPECT_TRUE(is_regular(5));
  live.workspace->set_frontmost(6);
  EXPECT_EQ(platform::regular_in_front(), std::nullopt);
  EXPECT_FALSE(is_regular(6));
  EXPECT_FALSE(is_regular(99));
}

}  // namespace
}  // namespace recorder_core::capture::target
