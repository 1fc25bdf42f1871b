#include <gtest/gtest.h>

#include "recorder_core/session/testing/guides.hpp"
#include "travoline_orlumo/libraries.hpp"
#include "travoline_orlumo/library.hpp"
#include "travoline_orlumo/testing/library_places.hpp"

namespace travoline_orlumo::library::view_tests {
namespace {

namespace fsys = std::filesystem;
using base::test_files::plant;
using libraries::Library;
using recorder_core::session::testing::file_guide;
using shell::Json;

using LibraryViews = testing::LibraryPlaces;

std::string id_of(char c) { return std::string(32, c); }

// The view of each case's state, as the page receives it.
TEST_F(LibraryViews, EachLibraryIsSummedUpAsItStands) {
  struct Case {
    std::string meaning;
    std::function<void()> set;
    std::string view;  // compact JSON
  };
  const fsys::path chosen = dir_ / "Shared guides";
  const std::string chosen_text = chosen.string();
  const std::string own = R"({"library":"local","on":true,"away":false,"name":null,"folder":null,)";
  const std::vector<Case> cases = {
      {"no folder chosen: absent", [] {}, "[" + own + R"("guides":0,"made":[],"collections":[]}])"},
      {"unplugged",
       [&] {
         choose("Shared guides");
         file_guide(chosen / "library.noindex", {.id = id_of('a'), .collection = "Held"});
         ASSERT_TRUE(libraries::write_made(*app, {{Library::folder, {"Made"}}}));
         fsys::rename(chosen, dir_ / "unplugged");
       },
       "[" + own + R"("guides":0,"made":[],"collections":[]},)" +
           R"({"library":"folder","on":true,"away":true,"name":"Shared guides","folder":")" + chosen_text +
           R"(","guides":0,"made":["Made"],"collections":["Made"]}])"},
      {"off: counted as usual",
       [&] {
         file_guide(local_root(), {.id = id_of('a')});
         file_guide(local_root(), {.id = id_of('b')});
         ASSERT_TRUE(libraries::set_on(*app, Library::local, false));
       },
       R"([{"library":"local","on":false,"away":false,"name":null,"folder":null,"guides":2,"made":[],"collections":[]}])"},
      {"byte order, a held made name once, any state counted",
       [&] {
         file_guide(local_root(), {.id = id_of('a'), .collection = "a"});
         file_guide(local_root(), {.id = id_of('b'), .collection = "B"});
         file_guide(local_root(), {.id = id_of('c'), .collection = "Team"});
         file_guide(local_root(), {.id = id_of('d'), .collection = "Broken"});
         plant(local_root() / id_of('d') / "manifest.json", "{");
         ASSERT_TRUE(libraries::write_made(*app, {{Library::local, {"Team", "Later"}}}));
       },
       "[" + own + R"("guides":4,"made":["Team","Later"],"collections":["B","Later","Team","a"]}])"},
      {"paired: the server's name, else its address",
       [&] {
         pair("10.0.0.2:4430", std::nullopt);
         file_guide(data / "server-library.noindex", {.id = id_of('e'), .collection = "Synced"});
       },
       "[" + own + R"("guides":0,"made":[],"collections":[]},)" +
           R"({"library":"server","on":true,"away":false,"name":"10.0.0.2:4430","folder":null,"guides":1,"made":[],"collections":["Synced"]}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    fsys::remove_all(data);
    fsys::create_directories(data);
    c.set();
    const std::string view = call("libraries_view", Json::object(), "library");
    // Written again from the parsed text: the keys in their order.
    EXPECT_EQ(view, shell::OrderedJson::parse(c.view).dump());
  }
  pair("10.0.0.2:4430", "Shelf");
  EXPECT_EQ(libraries_view(*app).back().name, "Shelf");
}

TEST(FolderTexts, TheLastComponentNamesTheFolderAsText) {
  struct Case {
    std::string path;
    std::optional<std::string> name;
    std::string folder;
  };
  const std::vector<Case> cases = {
      {"/media/guides/Shared guides", "Shared guides", "/media/guides/Shared guides"},
      {"/media/guides/", "guides", "/media/guides/"},
      {"/", std::nullopt, "/"},
      {"/media/caf\xe9/Men\xfc", "Men\uFFFD", "/media/caf\uFFFD/Men\uFFFD"},
  };
  for (const Case& c : cases) {
    const auto [name, folder] = folder_texts(c.path);
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_EQ(folder, c.folder) << c.path;
  }
}

}  // namespace
}  // namespace travoline_orlumo::library::view_tests
