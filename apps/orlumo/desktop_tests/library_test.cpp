// The real program on a virtual display: one guide filed in its data folder is listed through a
// page's IPC and its cover loads over the "qxlib" scheme.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pictures.hpp"
#include "programs.hpp"
#include "recorder_core/session/testing/guides.hpp"
#include "webdriver.hpp"

namespace {

using shell::testing::Desktop;
using shell::testing::Json;
using shell::testing::settle;

using orlumo_testing::KeptEnvironment;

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

}  // namespace
