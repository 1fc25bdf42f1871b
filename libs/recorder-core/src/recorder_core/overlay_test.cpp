// The recording rail and the steps flyout over the headless shell: opening the flyout, where
// the rail and the flyout stand, the count-in, and the rail's preference.
#include "recorder_core/overlay.hpp"

#include <gtest/gtest.h>

#include "base/tasks.hpp"
#include "base/testing/scratch.hpp"
#include "recorder_core/commands/core.hpp"
#include "recorder_core/flyout.hpp"
#include "recorder_core/outline.hpp"
#include "recorder_core/panel.hpp"
#include "recorder_core/preferences/preferences.hpp"
#include "recorder_core/session/recording.hpp"
#include "shell/platform/headless.hpp"

namespace recorder_core::overlay {
namespace {

namespace rec = session::recording;
using shell::Display;
using shell::Json;
using shell::platform::Headless;
using Asked = std::vector<std::string>;

class Rail : public base::test_files::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    reset();
    Headless::Options o;
    o.data_dir = dir_;
    headless = Headless::make(o);
    shell::Builder b;
    b.invoke_handler(commands::core_handler());
    app = *b.build(shell::Context{}, headless);
    shell::run(*app, [](shell::App&, const shell::RunEvent&) {});
    headless->set_displays({kPoints});
    headless->set_pointer(shell::Point{100, 100});
  }
  void TearDown() override {
    reset();
    ScratchTest::TearDown();
  }
  static void reset() {
    flyout::OPEN = false;
    flyout::FOR_RECAPTURE = false;
    flyout::INSTALLED = false;
    INSTALLED = false;
    rec::PHASE = rec::Phase::idle;
    preferences::reset_for_tests();
    panel::reset_for_tests();
    outline::reset_for_tests();
  }
  void install() {
    overlay::install(*app);
    flyout::install(*app);
    headless->clear_requests();
  }
  // What the window was asked, once the posted requests ran.
  Asked of(std::string_view label) const {
    headless->pump();
    Asked out;
    for (auto& r : headless->requests())
      if (r.starts_with(std::string(label) + " ")) out.push_back(r.substr(label.size() + 1));
    return out;
  }
  // What "panel://steps" told, as the tray hears it.
  void listen_to_steps() {
    app->listen("panel://steps", [this](const Json& payload) { steps_told.push_back(payload); });
  }
  std::vector<Json> steps_told;
  Json call(std::string_view command, std::string_view args) {
    auto c = headless->invoke_text("settings", std::string(command), args);
    headless->pump();
    auto a = c->answer();
    return a && std::holds_alternative<Json>(*a) ? std::get<Json>(*a) : Json("no answer");
  }

  static inline const Display kPoints{"P", {0, 0}, {1440, 900}, {0, 25}, {1440, 875}, 1};
  base::tasks::Runtime runtime{base::tasks::Mode::inline_};
  base::Seam<base::tasks::Runtime>::Scoped scoped_runtime = base::tasks::runtime_seam().scoped(runtime);
  std::shared_ptr<Headless> headless;
  std::optional<shell::App> app;
};

TEST_F(Rail, OpeningTheFlyoutWaitsForItsPanelAndTheRail) {
  listen_to_steps();
  // Before the panel exists nothing opens.
  EXPECT_FALSE(flyout::set_open(*app, true));
  EXPECT_FALSE(flyout::OPEN.load());
  install();
  struct Case {
    const char* meaning;
    bool rail_shown;
    bool open;
    Asked flyout;
  };
  for (const Case& c : std::vector<Case>{
           {"the rail hidden: it comes up with the rail later", false, true, {}},
           {"the rail on screen", true, true, {"show"}},
           {"closed", true, false, {"hide"}},
       }) {
    if (c.rail_shown) (void)app->window("overlay")->show();
    headless->clear_requests();
    EXPECT_EQ(flyout::set_open(*app, c.open), c.open) << c.meaning;
    EXPECT_EQ(flyout::OPEN.load(), c.open) << c.meaning;
    EXPECT_EQ(of("flyout"), c.flyout) << c.meaning;
    (void)app->window("overlay")->hide();
  }
  EXPECT_EQ(steps_told, (std::vector<Json>{{{"open", false}}, {{"open", true}}, {{"open", true}}, {{"open", false}}}));
  // The flyout's own hide ends an attempt's claim, not the user's choice.
  flyout::set_open(*app, true);
  flyout::FOR_RECAPTURE = true;
  flyout::hide(*app);
  EXPECT_TRUE(flyout::OPEN.load());
  EXPECT_FALSE(flyout::FOR_RECAPTURE.load());
}

TEST_F(Rail, StandsAtTheRightEdgeOfThePointersDisplayWithTheFlyoutBeside) {
  const Placed want{{1384, 348, 44, 204}, {1144, 298, 232, 304}};
  for (const Display& d : {kPoints, Display{"P2", {0, 0}, {2880, 1800}, {0, 50}, {2880, 1750}, 2}})
    EXPECT_EQ(placed_on(d), want) << d.name;
  EXPECT_EQ(placed_on(Display{"R", {2880, 0}, {3840, 2160}, {2880, 0}, {3840, 2160}, 2}).rail,
            (panel::PanelFrame{1440 + 1920 - 56, 1080 / 2.0 - 102, 44, 204}));

  install();
  flyout::OPEN = true;
  show(*app);
  EXPECT_EQ(of("overlay"), (Asked{"size 44x204", "position 1384,348", "show"}));
  EXPECT_EQ(of("flyout"), (Asked{"size 232x304", "position 1144,298", "show"}));

  // Without a display both stay where they stood; the flyout shows for an attempt.
  headless->set_displays({});
  headless->clear_requests();
  flyout::OPEN = false;
  flyout::FOR_RECAPTURE = true;
  show(*app);
  EXPECT_EQ(of("overlay"), (Asked{"show"}));
  EXPECT_EQ(of("flyout"), (Asked{"show"}));
}

TEST_F(Rail, TheCountInAnnouncesThreeSecondsAndShowsTheRailUnlessItIsOff) {
  install();
  for (bool shown : {true, false}) {
    preferences::change(*app, [shown](preferences::Preferences& p) { p.railShown = shown; });
    headless->clear_requests();
    EXPECT_EQ(count_in(*app), std::chrono::seconds(3));
    EXPECT_EQ(headless->events_of("overlay").back().event, "session://countdown");
    EXPECT_EQ(headless->events_of("overlay").back().payload, (Json{{"ms", 3000}}));
    EXPECT_EQ(of("overlay").empty(), !shown) << shown;
  }
}

TEST_F(Rail, ThePreferenceAppliesAtOnceOnlyWhileRecording) {
  install();
  flyout::OPEN = true;
  rec::PHASE = rec::Phase::recording;
  const std::uint64_t outline_before = outline::FOLLOWS.load();
  EXPECT_EQ(call("set_rail_shown", R"({"shown": false})"), Json(nullptr));
  EXPECT_FALSE(shown());
  EXPECT_EQ(of("overlay"), (Asked{"hide"}));
  EXPECT_EQ(of("flyout"), (Asked{"hide"}));
  EXPECT_EQ(outline::FOLLOWS.load(), outline_before) << "the outline stays";
  EXPECT_TRUE(flyout::OPEN.load());
  EXPECT_NE(base::test_files::slurp(dir_ / "preferences.json").find("\"railShown\": false"), std::string::npos);

  headless->clear_requests();
  EXPECT_EQ(call("set_rail_shown", R"({"shown": true})"), Json(nullptr));
  EXPECT_EQ(of("overlay"), (Asked{"size 44x204", "position 1384,348", "show"}));
  EXPECT_EQ(of("flyout"), (Asked{"size 232x304", "position 1144,298", "show"}));

  rec::PHASE = rec::Phase::stopped;
  headless->clear_requests();
  EXPECT_EQ(call("set_rail_shown", R"({"shown": false})"), Json(nullptr));
  EXPECT_FALSE(shown());
  EXPECT_TRUE(headless->requests().empty()) << "idle: only saved";
}

TEST_F(Rail, AFailedSaveStillChangesTheRunsChoice) {
  install();
  // A file where the data folder should be: the save fails.
  std::filesystem::remove_all(dir_);
  base::test_files::plant(dir_, "not a folder");
  EXPECT_EQ(call("set_rail_shown", R"({"shown": false})"), Json(nullptr));
  EXPECT_FALSE(shown());
  std::filesystem::remove(dir_);
  std::filesystem::create_directories(dir_);
}

TEST_F(Rail, HidingTakesTheRailTheFlyoutAndTheOutline) {
  install();
  (void)app->window("overlay")->show();
  (void)app->window("flyout")->show();
  flyout::FOR_RECAPTURE = true;
  headless->clear_requests();
  const std::uint64_t before = outline::FOLLOWS.load();
  hide(*app);
  EXPECT_EQ(of("overlay"), (Asked{"hide"}));
  EXPECT_EQ(of("flyout"), (Asked{"hide"}));
  EXPECT_FALSE(flyout::FOR_RECAPTURE.load());
  EXPECT_EQ(outline::FOLLOWS.load(), before + 1);
}

TEST_F(Rail, CommandsAnswerTheFlyoutsState) {
  install();
  (void)app->window("overlay")->show();
  auto ask = [&](std::string_view command, std::string_view args) {
    auto c = headless->invoke_text("overlay", std::string(command), args);
    headless->pump();
    return std::get<Json>(*c->answer());
  };
  EXPECT_EQ(ask("set_steps_open", R"({"open": true})"), Json(true));
  EXPECT_EQ(ask("steps_open", "{}"), Json(true));
  (void)app->window("overlay")->hide();
  EXPECT_EQ(ask("steps_open", "{}"), Json(true)) << "open whether or not it shows";
}

}  // namespace
}  // namespace recorder_core::overlay
