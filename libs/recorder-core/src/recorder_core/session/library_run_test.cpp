#include "recorder_core/session/library_run.hpp"

#include <gtest/gtest.h>

#include <map>

#include "base/json.hpp"
#include "base/testing/scratch.hpp"
#include "base/unicode.hpp"
#include "recorder_core/session/manifest/reading.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "recorder_core/session/testing/guides.hpp"
#include "recorder_core/upload/wire.hpp"
#include "shell/platform/headless.hpp"

namespace recorder_core::session::library_run {
namespace {

namespace fsys = std::filesystem;
using base::test_files::plant;
using base::test_files::slurp;
using journey::payload::Step;
using testing::file_guide;
using testing::Guide;
using testing::manifest_of;
using json = base::json::Value;

std::string id_of(char c) { return std::string(32, c); }

void touch(const fsys::path& file, std::uint64_t ms) { ASSERT_TRUE(testing::touch_ms(file, ms)); }

// Every step of the manifest made in the app of that key, clicked.
manifest::Manifest in_apps(manifest::Manifest m, const std::vector<std::optional<std::string>>& keys) {
  for (std::size_t i = 0; i < m.steps.size() && i < keys.size(); ++i)
    if (keys[i]) m.steps[i].app = manifest::StepApp{"App " + *keys[i], keys[i], std::nullopt};
  return m;
}

// Draws a fixed icon for every key and counts what it was asked.
struct CountingDrawer {
  std::shared_ptr<std::map<std::string, int>> asked = std::make_shared<std::map<std::string, int>>();
  bool gives = true;
  std::optional<std::string> operator()(std::string_view key) const {
    ++(*asked)[std::string(key)];
    if (!gives) return std::nullopt;
    return "data:image/png;base64,iVBORw0KGgoAAAAA";
  }
};

using LibraryRuns = testing::LibraryRootTest;

TEST(AppKeySystem, NamesTheSystemAKeyBelongsTo) {
  struct Case {
    std::string key;
    std::optional<std::string> system;
  };
  const std::vector<Case> cases = {
      {"C:\\Program Files\\app.exe", "windows"}, {"Shell_TrayWnd", "windows"},
      {"Microsoft.Windows!App", "windows"},      {"com.apple.finder", "macos"},
      {"org.gnome.Nautilus", "macos"},           {"org.kde.dolphin-2", "macos"},
      {"com..finder", std::nullopt},             {".com.finder", std::nullopt},
      {"com.finder.", std::nullopt},             {"Mail", std::nullopt},
      {"firefox-esr", std::nullopt},             {"org.gnome.Text_Editor", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(app_key_system(c.key), c.system) << c.key;
}

TEST_F(LibraryRuns, MakesARunOrSaysWhyNot) {
  struct Case {
    std::string what;
    Guide guide;
    std::vector<std::optional<std::string>> keys;
    std::optional<Problem> problem;
    std::map<std::string, int> drawn;
  };
  const std::vector<Case> cases = {
      {"another system", {.os = "windows"}, {}, Problem::recordedElsewhere, {}},
      {"bundle identifiers only", {.os = std::nullopt}, {"com.a.One", "com.a.One"}, std::nullopt, {{"com.a.One", 1}}},
      {"a bundle identifier and a window class", {.os = std::nullopt}, {"com.a.One", "Shell_TrayWnd"}, std::nullopt,
       {{"com.a.One", 1}, {"Shell_TrayWnd", 1}}},
      {"told steps only", {}, {}, std::nullopt, {}},
      {"no steps", {.steps = {}}, {}, Problem::notRunnable, {}},
      {"a step title that trims to nothing", {.steps = {"Click Orders", " \t "}}, {}, Problem::unreadable, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Guide g = c.guide;
    g.id = id_of('a');
    fsys::remove_all(root / g.id);
    file_guide(root, g, in_apps(manifest_of(g), c.keys));
    CountingDrawer draw;
    auto run = LibraryRun::of(root, g.id, draw);
    if (c.problem) {
      ASSERT_FALSE(run);
      EXPECT_EQ(run.error(), *c.problem);
    } else {
      ASSERT_TRUE(run) << code(run.error());
      EXPECT_EQ(run->title(), "Onboarding");
      EXPECT_EQ(run->guide().steps.size(), g.steps.size() + g.texts.size());
    }
    EXPECT_EQ(*draw.asked, c.drawn);
  }
  EXPECT_EQ(LibraryRun::of(root, id_of('b'), CountingDrawer{}).error(), Problem::notFound) << "no such folder";
  EXPECT_EQ(LibraryRun::of(root, "../" + id_of('a'), CountingDrawer{}).error(), Problem::notFound) << "no id";
}

TEST_F(LibraryRuns, AnAppsIconIsDrawnOnceAndSentOnItsFirstStep) {
  const Guide g{.id = id_of('a'), .steps = {"Click A", "Click B", "Click C"}, .texts = {}};
  file_guide(root, g, in_apps(manifest_of(g), {"com.a.One", "com.a.One", "com.b.Two"}));
  for (bool gives : {true, false}) {
    CountingDrawer draw;
    draw.gives = gives;
    auto run = LibraryRun::of(root, g.id, draw);
    ASSERT_TRUE(run);
    const auto& steps = run->guide().steps;
    EXPECT_EQ(*draw.asked, (std::map<std::string, int>{{"com.a.One", 1}, {"com.b.Two", 1}}));
    EXPECT_EQ(steps[0].kind, journey::payload::StepKind::click);
    EXPECT_EQ(steps[0].app_name, "App com.a.One");
    EXPECT_EQ(steps[0].icon != nullptr, gives);
    EXPECT_EQ(steps[1].icon.get(), steps[0].icon.get()) << "shared by the app's steps";
    EXPECT_EQ(steps[2].icon != nullptr, gives);
  }
}

TEST_F(LibraryRuns, StepObjectsCarryWhatTheDraftStepSays) {
  draft::DraftStep step;
  step.seq = 12;
  step.wording.title = "Click Save";
  step.wording.description = "Saves it.";
  step.frame_file = "/x/step-000012.webp";
  struct Case {
    std::string what;
    std::function<void(draft::DraftStep&)> edit;
    std::function<void(json&)> expect;  // changes to the plain step's object
  };
  const json plain{{"id", "12"}, {"title", "Click Save"}, {"description", "Saves it."}, {"action", "click"},
                   {"told", true}, {"screenshotUrl", "step-000012.webp"}};
  const std::vector<Case> cases = {
      {"outside an app", [](draft::DraftStep&) {}, [](json&) {}},
      {"in an app",
       [](draft::DraftStep& s) { s.wording.app = {.name = "Example", .bundle_id = "com.example.App"}; },
       [](json& o) {
         o.erase("told");
         o["app"] = {{"key", "com.example.App"}, {"name", "Example"}};
       }},
      {"renamed, with an empty description",
       [](draft::DraftStep& s) {
         s.nameOverride = "Save it";
         s.descriptionOverride = "";
       },
       [](json& o) {
         o["title"] = "Save it";
         o["description"] = "";
       }},
  };
  for (const Case& c : cases) {
    draft::DraftStep s = step;
    c.edit(s);
    json expected = plain;
    c.expect(expected);
    const json made = step_of(s, std::nullopt, nullptr);
    for (const auto& [key, value] : expected.items()) EXPECT_EQ(made.value(key, json()), value) << c.what << ": " << key;
    for (const auto& [key, value] : made.items())
      EXPECT_TRUE(expected.contains(key) || key == "targetRect" || key == "clickX" || key == "clickY") << c.what << ": " << key;
  }
  const json repair{{"role", "AXButton"}, {"name", "Save"}};
  EXPECT_EQ(step_of(step, std::nullopt, &repair)["repair"], repair);
}

TEST(TextSteps, AreNamedByTheirTitleOrTheirFirstLine) {
  struct Case {
    std::string title;
    std::optional<std::string> description;
    std::optional<std::string> shown;  // none: left out
  };
  const std::vector<Case> cases = {
      {" Check ", " the total \n", "Check"},
      {"", "First line\r\nSecond line\r\n", "First line"},
      {" ", "\r\n\n", std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    auto made = text_step_of(extras::TextStep{7, c.title, c.description, {}, {}, {}});
    if (!c.shown) {
      EXPECT_EQ(made, std::nullopt) << c.title;
      continue;
    }
    ASSERT_TRUE(made) << c.title;
    EXPECT_EQ((*made)["title"], *c.shown);
    EXPECT_EQ((*made)["id"], "7");
    EXPECT_EQ((*made)["action"], "text");
    EXPECT_EQ((*made)["told"], true);
    EXPECT_EQ((*made)["description"], std::string(base::unicode::trim(c.description.value_or(""))));
  }
}

TEST_F(LibraryRuns, ListsTheGuidesThatRunHereNewestFirst) {
  const std::uint64_t t = 1'700'000'100'000;
  touch(file_guide(root, {.id = id_of('c'), .title = "C"}) / "manifest.json", t);
  touch(file_guide(root, {.id = id_of('a'), .title = "A"}) / "manifest.json", t);
  touch(file_guide(root, {.id = id_of('e'), .title = "E"}) / "manifest.json", t + 1);
  touch(file_guide(root, {.id = id_of('b'), .os = "windows"}) / "manifest.json", t + 2);
  const Guide apps{.id = id_of('d'), .title = std::nullopt, .steps = {"Click A", "Click B", "Click C"}, .texts = {"x", "y"}};
  touch(file_guide(root, apps, in_apps(manifest_of(apps), {"com.b.Two", "com.a.One", "com.b.Two"})) / "manifest.json",
        t - 1);
  fsys::create_directories(root / id_of('f'));  // no manifest
  const auto listed = runnable(root);
  std::vector<std::string> ids;
  for (const Runnable& r : listed) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::string>{id_of('e'), id_of('a'), id_of('c'), id_of('d')}));
  EXPECT_EQ(listed.at(0), (Runnable{id_of('e'), "E", {}, 3}));
  EXPECT_EQ(listed.at(3).apps, (std::vector<std::string>{"App com.b.Two", "App com.a.One"}));
  EXPECT_EQ(listed.at(3).step_count, 5u);
  EXPECT_EQ(listed.at(3).title, upload::wire::default_title(apps.started_at));
}

TEST_F(LibraryRuns, ServesOnlyItsOwnListedScreenshots) {
  const fsys::path folder = file_guide(root, {.id = id_of('a')});
  auto run = LibraryRun::of(root, id_of('a'), CountingDrawer{});
  ASSERT_TRUE(run);
  auto opened = std::move(*run).open(shell::App(shell::platform::Headless::make({})));
  ASSERT_TRUE(opened);
  const auto& services = *opened->services;
  auto shot = services.screenshot("step-000001.webp");
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->media_type, "image/webp");
  EXPECT_EQ(shot->bytes, slurp(folder / "step-000001.webp"));
  plant(folder / "step-000009.webp", testing::webp_2x2());
  EXPECT_FALSE(services.screenshot("step-000009.webp")) << "in the folder, not listed";
  EXPECT_FALSE(services.screenshot("manifest.json"));

  // Names a synced manifest may carry, listed as its own: never read.
  plant(root / "x.webp", testing::webp_2x2());
  fsys::create_directories(folder / "a");
  const InLibrary crafted(root, id_of('a'), {"../x.webp", "a/..", "step-000001.webp/"});
  for (std::string_view name : {"../x.webp", "a/..", "step-000001.webp/"}) EXPECT_FALSE(crafted.screenshot(name)) << name;
  fsys::remove(folder / "step-000001.webp");
  fsys::create_symlink(root / "x.webp", folder / "step-000001.webp");
  EXPECT_FALSE(services.screenshot("step-000001.webp")) << "through a link";
}

TEST_F(LibraryRuns, StoresAFixOnTheStepItsIdNames) {
  Guide g{.id = id_of('a'), .steps = {}, .texts = {}};
  for (int i = 1; i <= 12; ++i) g.steps.push_back("Click " + std::to_string(i));
  const fsys::path folder = file_guide(root, g);
  capture::element::ElementInfo control;
  control.role = "AXButton";
  control.name = "Save";
  struct Case {
    std::string id;
    bool stored;
  };
  const std::vector<Case> cases = {
      {"12", true}, {"+12", true}, {"-1", false}, {"12a", false}, {"18446744073709551616", false}, {"", false}, {"+", false},
      {"13", false},  // no such step
  };
  for (const Case& c : cases) {
    Step step;
    step.id = c.id;
    EXPECT_EQ(repair(root, g.id, step, control, {}), c.stored) << c.id;
  }
  capture::element::ElementInfo secure = control;
  secure.secure = true;
  Step twelve;
  twelve.id = "12";
  EXPECT_FALSE(repair(root, g.id, twelve, secure, {})) << "no fix for a secure field";
  const auto repairs = manifest::repairs(slurp(folder / "manifest.json"));
  ASSERT_EQ(repairs.size(), 1u);
  EXPECT_EQ(repairs[0].first, 12u);
}

TEST_F(LibraryRuns, AStoredFixRunsWithTheNextRun) {
  const Guide g{.id = id_of('a'), .texts = {}};
  file_guide(root, g, in_apps(manifest_of(g), {"com.a.One", "com.a.One"}));
  auto run = LibraryRun::of(root, g.id, CountingDrawer{});
  ASSERT_TRUE(run);
  auto opened = std::move(*run).open(shell::App(shell::platform::Headless::make({})));
  ASSERT_TRUE(opened);
  const Step& second = opened->guide->steps.at(1);
  capture::element::ElementInfo control;
  control.role = "AXButton";
  control.identifier = "save";
  control.name = "Save";
  control.bounds = capture::element::Rect{0, 0, 40, 20};
  capture::element::ElementInfo menu;
  menu.role = "AXMenuBarItem";
  menu.name = "File";
  opened->services->repair(id_of('b'), second, control, {{menu, "menu"}}, "");
  EXPECT_FALSE(LibraryRun::of(root, g.id, CountingDrawer{})->guide().steps.at(1).repair) << "another guide's id";
  opened->services->repair(g.id, second, control, {{menu, "menu"}}, "");
  auto again = LibraryRun::of(root, g.id, CountingDrawer{});
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->guide().steps.at(0).repair);
  const auto& fix = again->guide().steps.at(1).repair;
  ASSERT_TRUE(fix);
  using capture::step_check::By;
  EXPECT_EQ(fix->by, By(capture::step_check::Identifier{"AXButton", "save"}));
  EXPECT_EQ(fix->by_label, By(capture::step_check::Label{"AXButton", "save"}));
  EXPECT_EQ(fix->size, (journey::payload::Size{40, 20}));
  ASSERT_EQ(fix->reveal.size(), 1u);
  EXPECT_EQ(fix->reveal[0].name, "File");
}

}  // namespace
}  // namespace recorder_core::session::library_run
