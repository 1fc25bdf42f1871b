#include <gtest/gtest.h>

#include <stdexcept>

#include "base/testing/scratch.hpp"
#include "recorder_core/capture/target.hpp"
#include "recorder_core/capture/target/internal/test_support.hpp"

namespace recorder_core::capture::target {
namespace {

using namespace testing;
using base::test_files::slurp;
using shell::Json;

TEST(Pick, ReadStrictly) {
  struct Case {
    const char* text;
    std::optional<Pick> want;  // none: refused
  };
  const std::vector<Case> cases = {
      {R"({"kind":"screen"})", Pick{Pick::Screen{}}},
      {R"({"kind":"screen","display":null})", Pick{Pick::Screen{}}},
      {R"({"kind":"screen","display":4294967295})", Pick{Pick::Screen{4294967295u}}},
      {R"({"kind":"screen","display":-1})", std::nullopt},
      {R"({"kind":"screen","display":"5"})", std::nullopt},
      {R"({"kind":"app","pid":-3,"window":"ignored"})", Pick{Pick::App{-3}}},
      {R"({"kind":"app"})", std::nullopt},
      {R"({"kind":"app","pid":null})", std::nullopt},
      {R"({"kind":"app","pid":1.0})", std::nullopt},
      {R"({"kind":"app","pid":2147483648})", std::nullopt},
      {R"({"kind":"app","pid":1,"pid":2})", std::nullopt},
      {R"({"kind":"window","window":7})", Pick{Pick::Window{7}}},
      {R"({"kind":"window","pid":7})", std::nullopt},
      {R"({"kind":"tab","window":7})", std::nullopt},
      {R"({"window":7})", std::nullopt},
      {R"(["window",7])", std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = base::json::read_text<Pick>(c.text, read_pick);
    if (c.want) {
      EXPECT_EQ(got, *c.want) << c.text;
    } else {
      EXPECT_FALSE(got) << c.text;
    }
  }
}

// Apps 7 and 8 with windows; a menu-bar agent 9 with one; two displays.
class Choosing : public TargetTest {
 protected:
  void SetUp() override {
    TargetTest::SetUp();
    live_.processes({{7, {.name = "Mail", .bundle = "b.mail"}},
                     {8, {.name = "Notes"}},
                     {9, {.name = "Agent", .bundle = "b.agent", .regular = false}}});
    live_.windows({{listed(40, 7, {0, 0, 800, 600}), " Inbox \n  one "},
                   {listed(41, 7, {0, 0, 63.5, 600}), "narrow"},
                   {listed(50, 8, {900, 0, 64, 64})},
                   {listed(60, 9, {0, 0, 300, 300}), "agent"}});
    two_displays();
  }
  void two_displays() {
    live_.displays({{.number = 1, .uuid = uuid(1), .bounds = {0, 0, 1440, 900}, .name = "Built-in"},
                    {.number = 2, .uuid = uuid(2), .bounds = {1440, 0, 1920, 1080}, .name = "Studio"}});
  }
  std::string choose(Json pick) { return call("choose_target", {{"pick", std::move(pick)}}); }
  static void set(Choice c) {
    std::lock_guard lock(CHOSEN.mutex);
    CHOSEN.choice = std::move(c);
  }
};

TEST_F(Choosing, AnAppPickTakesTheRunningAppsNameAndBundleAndKeepsTheRest) {
  const Choice before{ChosenDisplay{identity(2)}, std::nullopt, ChosenWindow{50, 8}, Kind::screen};
  set(before);
  EXPECT_EQ(choose({{"kind", "app"}, {"pid", 7}}),
            R"({"kind":"app","name":"Mail","sub":null,"displays":0,"display":null,"app":null,"pid":7,)"
            R"("window":null,"icon":null,"unready":null,"screenOnly":false})");
  Choice want = before;
  want.app = ChosenApp{"Mail", "b.mail", 7};
  want.kind = Kind::app;
  EXPECT_EQ(chosen(), want);
  EXPECT_EQ(chosen_kind(), Kind::app);
  EXPECT_EQ(slurp(file()), R"({"kind":"app","display":{"identity":")" + identity(2) +
                               R"("},"app":{"bundle":"b.mail","name":"Mail"}})");
  EXPECT_EQ(changed(), (std::vector<std::string>{"app"}));

  // Switching away and back restores the app as it was picked, pid and all.
  EXPECT_EQ(call("switch_target", {{"kind", "screen"}}).substr(0, 17), R"({"kind":"screen",)");
  call("switch_target", {{"kind", "app"}});
  EXPECT_EQ(chosen(), want);
  EXPECT_EQ(changed(), (std::vector<std::string>{"app", "screen", "app"}));
}

TEST_F(Choosing, PicksOfWhatIsNotOfferedAreGone) {
  set({.display = ChosenDisplay{identity(1)}});
  const std::vector<std::pair<const char*, Json>> cases = {
      {"a display key not offered", {{"kind", "screen"}, {"display", 12345u}}},
      {"an app not running", {{"kind", "app"}, {"pid", 77}}},
      {"a menu-bar agent", {{"kind", "app"}, {"pid", 9}}},
      {"a window that closed", {{"kind", "window"}, {"window", 44u}}},
      {"a window 63.5 points wide", {{"kind", "window"}, {"window", 41u}}},
      {"a window of an app not offered", {{"kind", "window"}, {"window", 60u}}},
  };
  for (const auto& [meaning, pick] : cases) EXPECT_EQ(choose(pick), R"(!"gone")") << meaning;
  EXPECT_EQ(chosen(), (Choice{.display = ChosenDisplay{identity(1)}}));
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_TRUE(changed().empty());
}

TEST_F(Choosing, AScreenPickWithoutADisplay) {
  const Choice on_1{.display = ChosenDisplay{identity(1)}, .kind = Kind::app};
  set(on_1);
  choose({{"kind", "screen"}});
  EXPECT_EQ(chosen(), Choice{}) << "two displays offered: no particular display";

  set(on_1);
  live_.displays({{.number = 2, .uuid = uuid(2), .bounds = {0, 0, 1920, 1080}}});
  choose({{"kind", "screen"}, {"display", nullptr}});
  EXPECT_EQ(chosen(), (Choice{.display = ChosenDisplay{identity(1)}})) << "one display offered: kept";

  two_displays();
  choose({{"kind", "screen"}, {"display", displays::key_of(identity(2))}});
  EXPECT_EQ(chosen(), (Choice{.display = ChosenDisplay{identity(2)}}));
  choose({{"kind", "window"}, {"window", 50u}});
  EXPECT_EQ(
      chosen(),
      (Choice{.display = ChosenDisplay{identity(2)}, .window = ChosenWindow{50, 8}, .kind = Kind::window}));
}

TEST_F(Choosing, NothingChangesDuringACountInOrARecording) {
  set({.app = ChosenApp{"Mail", "b.mail"}, .kind = Kind::app});
  const std::string unchanged = call("current_target");
  for (auto under_way : {0, 1}) {
    session::recording::COUNTING_IN = under_way == 0;
    session::recording::PHASE =
        under_way == 1 ? session::recording::Phase::recording : session::recording::Phase::idle;
    EXPECT_EQ(choose({{"kind", "window"}, {"window", 40u}}), unchanged);
    EXPECT_EQ(call("switch_target", {{"kind", "screen"}}), unchanged);
  }
  EXPECT_EQ(chosen(), (Choice{.app = ChosenApp{"Mail", "b.mail"}, .kind = Kind::app}));
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_TRUE(changed().empty());

  // The tray switches the kind whatever is under way, and says so even for the same kind.
  switch_to(*app_, Kind::window);
  switch_to(*app_, Kind::window);
  EXPECT_EQ(chosen_kind(), Kind::window);
  EXPECT_EQ(changed(), (std::vector<std::string>{"window", "window"}));
  EXPECT_EQ(slurp(file()), R"({"kind":"window","app":{"bundle":"b.mail","name":"Mail"}})");
}

TEST_F(Choosing, SwitchingToTheKindInForceStillWritesAndTells) {
  EXPECT_EQ(call("switch_target", {{"kind", "screen"}}),
            R"({"kind":"screen","name":null,"sub":null,"displays":2,"display":null,"app":null,"pid":null,)"
            R"("window":null,"icon":null,"unready":null,"screenOnly":false})");
  EXPECT_EQ(slurp(file()), R"({"kind":"screen"})");
  EXPECT_EQ(changed(), (std::vector<std::string>{"screen"}));
  EXPECT_EQ(call("switch_target", {{"kind", "tab"}}).substr(0, 15), "!\"invalid args ");
  EXPECT_EQ(changed().size(), 1u);
}

// A workspace whose every answer throws, so the commands' blocking tasks fail.
class Broken final : public platform::Workspace {
 public:
  std::optional<Running> running(std::int32_t) override { throw std::runtime_error("broken"); }
  std::optional<std::int32_t> with_bundle(std::string_view) override { throw std::runtime_error("broken"); }
  std::optional<std::int32_t> frontmost() override { throw std::runtime_error("broken"); }
  std::optional<std::string> bundle_path(std::int32_t) override { throw std::runtime_error("broken"); }
  std::optional<std::string> version(std::int32_t) override { throw std::runtime_error("broken"); }
  int signal_zero(std::int32_t) override { throw std::runtime_error("broken"); }
};

TEST_F(Choosing, WhenTheBlockingTaskFails) {
  set({.app = ChosenApp{"Mail", "b.mail"}, .kind = Kind::app});
  Broken broken;
  auto scoped = platform::workspace_seam().scoped(broken);
  const std::string unknown =
      R"({"kind":"app","name":"Mail","sub":null,"displays":0,"display":null,"app":null,"pid":null,)"
      R"("window":null,"icon":null,"unready":"The app you chose is not open.","screenOnly":false})";
  EXPECT_EQ(call("recording_targets"), R"({"displays":[],"apps":[],"windows":[]})");
  EXPECT_EQ(call("current_target"), unknown);
  EXPECT_EQ(choose({{"kind", "app"}, {"pid", 7}}), R"(!"gone")");
  EXPECT_EQ(call("switch_target", {{"kind", "app"}}), unknown);
  EXPECT_EQ(changed(), (std::vector<std::string>{"app"})) << "the switch itself was made";
}

}  // namespace
}  // namespace recorder_core::capture::target
