// The real program on a virtual display: one guide filed in its data folder is listed through a
// page's IPC and its cover loads over the "qxlib" scheme; collections, renaming, copying and
// deleting change the library as the page sees it; the home panel lists the guides that can run
// here; a guide file the program is opened with, at its launch or a later one, is offered for
// import, filed, and presented in the viewer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pictures.hpp"
#include "programs.hpp"
#include "recorder_core/session/testing/guides.hpp"
#include "travoline_orlumo/pqz_export.hpp"
#include "webdriver.hpp"

namespace {

using shell::testing::Desktop;
using shell::testing::Json;
using shell::testing::settle;


// Folders of its own on the shared desktop, so that the program runs as the first instance
// whatever the other tests left running; one guide in the program's own library there, and the
// program driving its library window.
class OrlumoLibrary : public ::testing::Test {
 protected:
  Desktop* desktop = nullptr;
  std::optional<shell::testing::OwnFolders> folders;
  std::unique_ptr<shell::testing::Session> session;
  std::filesystem::path root;
  const std::string id = "5eed5eed5eed5eed5eed5eed5eed5eed";

  void SetUp() override {
    auto opened = Desktop::shared();
    if (!opened) GTEST_SKIP() << "the desktop cannot start here: " << opened.error();
    desktop = *opened;
    folders.emplace(*desktop);
    const char* data_home = std::getenv("XDG_DATA_HOME");
    ASSERT_TRUE(data_home);
    root = std::filesystem::path(data_home) / "com.travoline.orlumo" / "library.noindex";
    recorder_core::session::testing::file_guide(root, {.id = id, .title = "Send the monthly report"});
    auto started = desktop->session(ORLUMO_BINARY, {"--automation=library"});
    ASSERT_TRUE(started.has_value()) << started.error();
    session = std::move(*started);
    // The library window is built hidden for the driver; nothing in the program shows it yet.
    ASSERT_TRUE(session->restore_window()) << "the library window did not show";
  }
  void TearDown() override {
    session.reset();
    if (!root.empty()) std::filesystem::remove_all(root);
  }

  Json page(const std::string& promise) {
    auto answer = session->execute_async(settle(promise));
    EXPECT_TRUE(answer.has_value()) << (answer ? "" : answer.error());
    return answer ? *answer : Json();
  }
};

TEST_F(OrlumoLibrary, TheLibraryPageListsAGuideAndLoadsItsCover) {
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
  for (auto& w : shell::testing::top_windows(desktop->display()))
    if (w.viewable && w.title == "Library") library = w;
  ASSERT_TRUE(library.has_value()) << "the library window does not show";
  shell::testing::painted(*session);
  auto shot = shell::testing::grab_window(desktop->display(), library->id, "library");
  EXPECT_TRUE(shot.has_value()) << (shot ? "" : shot.error());
}

TEST_F(OrlumoLibrary, ThePageChangesTheLibraryAndHearsEachChange) {
  const std::string ipc = "globalThis.__TRAVOLINE_IPC__";
  ASSERT_EQ(page("(window.heard = [], " + ipc + ".listen('library://changed', (m) => window.heard.push(m.payload)))"
                 ".then(() => true)"),
            Json({{"ok", true}}));
  // The answer of one command, once the page has heard its n-th change (10 s at most).
  auto changed = [&](const std::string& command, const Json& args, std::size_t n) {
    const Json answer = page(ipc + ".invoke(" + Json(command).dump() + ", " + args.dump() + ")");
    const Json heard = page("new Promise((done) => { const t0 = Date.now(); const look = () => "
                            "(window.heard.length >= " + std::to_string(n) + " || Date.now() - t0 > 10000) ? "
                            "done(window.heard) : setTimeout(look, 20); look(); })");
    EXPECT_EQ(heard, Json({{"ok", Json(std::vector<Json>(n, nullptr))}})) << command;
    return answer;
  };
  EXPECT_EQ(changed("add_collection", {{"library", "local"}, {"name", "  Team "}}, 1), Json({{"ok", "Team"}}));
  EXPECT_EQ(changed("set_guide_collection", {{"library", "local"}, {"id", id}, {"collection", "Team"}}, 2),
            Json({{"ok", nullptr}}));
  EXPECT_EQ(changed("rename_guide", {{"library", "local"}, {"id", id}, {"title", "Monthly  report"}}, 3),
            Json({{"ok", nullptr}}));
  const Json copy = changed("duplicate_guide", {{"library", "local"}, {"id", id}}, 4);
  ASSERT_TRUE(copy.contains("ok") && copy["ok"].is_string()) << copy.dump();

  auto view = [&] { return page(ipc + ".invoke('libraries_view', {})"); };
  const Json two = view();
  ASSERT_TRUE(two.contains("ok") && two["ok"].size() == 1) << two.dump();
  EXPECT_EQ(two["ok"][0]["guides"], 2);
  EXPECT_EQ(two["ok"][0]["made"], Json::array()) << "the name a guide took left the made list";
  EXPECT_EQ(two["ok"][0]["collections"], Json({"Team"}));
  const Json cards = page(ipc + ".invoke('library_guides', {})");
  ASSERT_TRUE(cards.contains("ok")) << cards.dump();
  std::map<std::string, std::string> titles;
  for (const Json& card : cards["ok"]) {
    titles[card["id"].get<std::string>()] = card["title"].get<std::string>();
    EXPECT_EQ(card["collection"], "Team");
  }
  EXPECT_EQ(titles, (std::map<std::string, std::string>{{id, "Monthly report"},
                                                         {copy["ok"].get<std::string>(), "Copy of Monthly report"}}));

  EXPECT_EQ(changed("delete_guide", {{"library", "local"}, {"id", id}}, 5), Json({{"ok", nullptr}}));
  EXPECT_EQ(view()["ok"][0]["guides"], 1);
  const Json left = page(ipc + ".invoke('library_guides', {})");
  ASSERT_EQ(left["ok"].size(), 1u) << left.dump();
  EXPECT_EQ(left["ok"][0]["id"], copy["ok"]);
  EXPECT_FALSE(std::filesystem::exists(root / id));

  auto shot = shell::testing::screenshot(*session, "library-after-changes");
  EXPECT_TRUE(shot.has_value()) << (shot ? "" : shot.error());
}

TEST(OrlumoHome, TheHomePanelListsOnlyTheGuidesThatRunHere) {
  auto desktop = Desktop::shared();
  if (!desktop) GTEST_SKIP() << "the desktop cannot start here: " << desktop.error();
  shell::testing::OwnFolders folders(**desktop);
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
  shell::testing::painted(**session);
  auto shot = shell::testing::grab_window((*desktop)->display(), home->id, "home");
  EXPECT_TRUE(shot.has_value()) << (shot ? "" : shot.error());
  std::filesystem::remove_all(root / here.id);
  std::filesystem::remove_all(root / "7e7e7e7e7e7e7e7e7e7e7e7e7e7e7e7e");
}

// The window of that title the display shows, at least `width` pixels wide (20 s at most).
std::optional<shell::testing::TopWindow> shown_window(const std::string& display, const std::string& title,
                                                      int width = 0) {
  std::optional<shell::testing::TopWindow> found;
  (void)shell::testing::within(std::chrono::seconds(20), [&] {
    for (auto& w : shell::testing::top_windows(display))
      if (w.viewable && w.title == title && w.width >= width) found = w;
    return found.has_value();
  });
  return found;
}

TEST(OrlumoOpened, AGuideFileOpenedWithTheProgramIsImportedAndPresented) {
  auto desktop = Desktop::shared();
  if (!desktop) GTEST_SKIP() << "the desktop cannot start here: " << desktop.error();
  shell::testing::OwnFolders folders(**desktop);
  const char* data_home = std::getenv("XDG_DATA_HOME");
  ASSERT_TRUE(data_home);
  const std::filesystem::path data = std::filesystem::path(data_home) / "com.travoline.orlumo";
  // Two guide files, as the export writes them, from a library of their own.
  const std::filesystem::path elsewhere = std::filesystem::path(data_home) / "elsewhere";
  const std::string id = "6a6a6a6a6a6a6a6a6a6a6a6a6a6a6a6a";
  const std::string other = "7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b";
  recorder_core::session::testing::file_guide(elsewhere, {.id = id, .title = "Send the monthly report"});
  recorder_core::session::testing::file_guide(elsewhere, {.id = other, .title = "Other"});
  const std::filesystem::path guide_file = std::filesystem::path(data_home) / "Guide.pqz";
  const std::filesystem::path other_file = std::filesystem::path(data_home) / "Other.pqz";
  ASSERT_TRUE(travoline_orlumo::pqz_export::export_one(elsewhere, id, guide_file));
  ASSERT_TRUE(travoline_orlumo::pqz_export::export_one(elsewhere, other, other_file));

  auto session = (*desktop)->session(ORLUMO_BINARY, {guide_file.string(), "--automation=library"});
  ASSERT_TRUE(session.has_value()) << session.error();
  auto page = [&](const std::string& promise) {
    auto answer = (*session)->execute_async(settle(promise));
    EXPECT_TRUE(answer.has_value()) << (answer ? "" : answer.error());
    return answer ? *answer : Json();
  };
  const std::string ipc = "globalThis.__TRAVOLINE_IPC__";
  ASSERT_TRUE(shown_window((*desktop)->display(), "Library")) << "the library window does not show";

  // The file is read on a thread of its own, and the library page takes what was read for its
  // import dialog, so the test files the waiting import once there is one (20 s at most).
  auto file_waiting = [&] {
    Json filed;
    (void)shell::testing::within(std::chrono::seconds(20), [&] {
      filed = page(ipc + ".invoke('confirm_import', {library: 'local', asInFile: true, collection: null, "
                         "replace: [], skip: []})");
      return filed != Json({{"rejected", "nothingWaiting"}});
    });
    return filed;
  };
  EXPECT_EQ(file_waiting(), Json({{"ok", 1}}));
  auto titles = [&] {
    std::map<std::string, std::string> out;
    const Json listed = page(ipc + ".invoke('library_guides', {})");
    if (listed.contains("ok") && listed["ok"].is_array())
      for (const auto& g : listed["ok"]) out[g.value("id", "")] = g.value("title", "");
    return out;
  };
  EXPECT_EQ(titles(), (std::map<std::string, std::string>{{id, "Send the monthly report"}})) << "the guide kept its id";
  EXPECT_TRUE(std::filesystem::is_regular_file(data / "library.noindex" / id / "step-000001.webp"));

  // A later launch with another file hands it over and ends; the page hears of it.
  ASSERT_EQ(page("(window.imports = 0, " + ipc + ".listen('library://import', () => window.imports++))"
                 ".then(() => true)"),
            Json({{"ok", true}}));
  auto second = shell::testing::Child::spawn({ORLUMO_BINARY, other_file.string()});
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(second->wait(), 0);
  EXPECT_EQ(page("new Promise((done) => { const t0 = Date.now(); const look = () => "
                 "(window.imports > 0 || Date.now() - t0 > 20000) ? done(window.imports) : setTimeout(look, 50); "
                 "look(); })"),
            Json({{"ok", 1}}));
  EXPECT_EQ(file_waiting(), Json({{"ok", 1}}));
  EXPECT_EQ(titles(), (std::map<std::string, std::string>{{id, "Send the monthly report"}, {other, "Other"}}));
  // The page shows both guides before its picture is taken.
  EXPECT_EQ(page("new Promise((done) => { const t0 = Date.now(); const look = () => "
                 "(document.querySelectorAll('.qx-grid > .qx-card').length === 2 || Date.now() - t0 > 20000) ? "
                 "done(document.querySelectorAll('.qx-grid > .qx-card').length) : setTimeout(look, 50); look(); })"),
            Json({{"ok", 2}}));
  auto library = shown_window((*desktop)->display(), "Library");
  ASSERT_TRUE(library);
  shell::testing::painted(**session);
  auto shot = shell::testing::grab_window((*desktop)->display(), library->id, "library-after-opened-file");
  EXPECT_TRUE(shot.has_value()) << (shot ? "" : shot.error());

  EXPECT_EQ(page(ipc + ".invoke('present_guide', {library: 'local', id: " + Json(id).dump() + "})"),
            Json({{"ok", nullptr}}));
  // The viewer's page titles its window with the guide's title.
  auto viewer = shown_window((*desktop)->display(), "Send the monthly report", 800);
  ASSERT_TRUE(viewer) << "the viewer window does not show";
  auto viewed = shell::testing::grab_window((*desktop)->display(), viewer->id, "viewer-presenting");
  EXPECT_TRUE(viewed.has_value()) << (viewed ? "" : viewed.error());
  session->reset();
  std::filesystem::remove_all(data / "library.noindex" / id);
  std::filesystem::remove_all(data / "library.noindex" / other);
  std::filesystem::remove_all(elsewhere);
}

}  // namespace
