// The real program on a virtual display: one guide filed in its data folder is listed through a
// page's IPC and its cover loads over the "qxlib" scheme; the home panel lists the guides that
// can run here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pictures.hpp"
#include "recorder_core/session/testing/guides.hpp"
#include "webdriver.hpp"

namespace {

using shell::testing::Desktop;
using shell::testing::Json;
using shell::testing::settle;

// The environment a desktop of its own sets, put back for the tests after this one.
struct KeptEnvironment {
  std::vector<std::pair<std::string, std::optional<std::string>>> kept;
  KeptEnvironment() {
    for (const char* name : {"DISPLAY", "XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
      const char* value = std::getenv(name);
      kept.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  ~KeptEnvironment() {
    for (const auto& [name, value] : kept)
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
  }
};

TEST(OrlumoLibrary, TheLibraryPageListsAGuideAndLoadsItsCover) {
  // A desktop of its own: its data folder is this program's alone, so it runs as the first
  // instance whatever the other tests left running.
  KeptEnvironment kept;
  auto desktop = Desktop::open({});
  if (!desktop) GTEST_SKIP() << "the desktop cannot start here: " << desktop.error();
  // The program's own library in the data folder the desktop gives its programs.
  const char* data_home = std::getenv("XDG_DATA_HOME");
  ASSERT_TRUE(data_home);
  const std::filesystem::path root = std::filesystem::path(data_home) / "com.travoline.orlumo" / "library.noindex";
  const std::string id = "5eed5eed5eed5eed5eed5eed5eed5eed";
  recorder_core::session::testing::file_guide(root, {.id = id, .title = "Send the monthly report"});

  auto session = (*desktop)->session(ORLUMO_BINARY, {"--automation=library"});
  ASSERT_TRUE(session.has_value()) << session.error();
  auto page = [&](const std::string& promise) {
    auto answer = (*session)->execute_async(settle(promise));
    EXPECT_TRUE(answer.has_value()) << (answer ? "" : answer.error());
    return answer ? *answer : Json();
  };
  const Json listed = page("globalThis.__TRAVOLINE_IPC__.invoke('library_guides', {})");
  ASSERT_TRUE(listed.contains("ok")) << listed.dump();
  ASSERT_EQ(listed["ok"].size(), 1u) << listed.dump();
  const Json& card = listed["ok"][0];
  EXPECT_EQ(card["library"], "local");
  EXPECT_EQ(card["id"], id);
  EXPECT_EQ(card["title"], "Send the monthly report");
  ASSERT_TRUE(card["cover"].is_string()) << card.dump();

  // The picture's width once it loads, 0 when it does not.
  auto loaded = [&](const std::string& url) {
    return page("new Promise((done) => { const i = new Image(); i.onload = () => done(i.naturalWidth); "
                "i.onerror = () => done(0); i.src = " + Json(url).dump() + "; })");
  };
  EXPECT_EQ(loaded(card["cover"].get<std::string>()), Json({{"ok", 2}}));
  EXPECT_EQ(loaded("qxlib://localhost/00000000000000000000000000000000"), Json({{"ok", 0}}));

  // The driven window shows; its picture is what the user sees of it.
  std::optional<shell::testing::TopWindow> library;
  for (auto& w : shell::testing::top_windows((*desktop)->display()))
    if (w.viewable && w.title == "Library") library = w;
  ASSERT_TRUE(library.has_value()) << "the library window does not show";
  auto shot = shell::testing::grab_window((*desktop)->display(), library->id, "library");
  EXPECT_TRUE(shot.has_value()) << (shot ? "" : shot.error());
  std::filesystem::remove_all(root / id);
}

TEST(OrlumoLibrary, TheHomePanelListsOnlyTheGuidesThatRunHere) {
  KeptEnvironment kept;
  auto desktop = Desktop::open({});
  if (!desktop) GTEST_SKIP() << "the desktop cannot start here: " << desktop.error();
  const char* data_home = std::getenv("XDG_DATA_HOME");
  ASSERT_TRUE(data_home);
  const std::filesystem::path root = std::filesystem::path(data_home) / "com.travoline.orlumo" / "library.noindex";
  namespace guides = recorder_core::session::testing;
  const guides::Guide here{.id = "4e4e4e4e4e4e4e4e4e4e4e4e4e4e4e4e", .title = "File the expenses", .texts = {}};
  auto m = guides::manifest_of(here);
  m.steps.at(0).app = recorder_core::session::manifest::StepApp{"Files", "org.gnome.Nautilus", std::nullopt};
  m.steps.at(1).app = recorder_core::session::manifest::StepApp{"Text Editor", "org.gnome.TextEditor", std::nullopt};
  guides::file_guide(root, here, m);
  guides::file_guide(root, {.id = "7e7e7e7e7e7e7e7e7e7e7e7e7e7e7e7e", .title = "Elsewhere", .os = "windows"});

  auto session = (*desktop)->session(ORLUMO_BINARY, {"--automation=home"});
  ASSERT_TRUE(session.has_value()) << session.error();
  auto answer = (*session)->execute_async(settle("globalThis.__TRAVOLINE_IPC__.invoke('library_journeys', {})"));
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(*answer, Json({{"ok",
                            Json::array({{{"library", "local"},
                                          {"id", here.id},
                                          {"title", "File the expenses"},
                                          {"stepCount", 2},
                                          {"apps", {"Files", "Text Editor"}}}})}}));
  std::optional<shell::testing::TopWindow> home;
  for (auto& w : shell::testing::top_windows((*desktop)->display()))
    if (w.viewable) home = w;
  ASSERT_TRUE(home.has_value()) << "the home panel does not show";
  auto shot = shell::testing::grab_window((*desktop)->display(), home->id, "home");
  EXPECT_TRUE(shot.has_value()) << (shot ? "" : shot.error());
  std::filesystem::remove_all(root / here.id);
  std::filesystem::remove_all(root / "7e7e7e7e7e7e7e7e7e7e7e7e7e7e7e7e");
}

}  // namespace
