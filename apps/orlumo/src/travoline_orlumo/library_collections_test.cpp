#include <gtest/gtest.h>

#include <thread>

#include "base/files.hpp"
#include "recorder_core/session/manifest/reading.hpp"
#include "recorder_core/session/store/holds.hpp"
#include "recorder_core/session/testing/guides.hpp"
#include "travoline_orlumo/libraries.hpp"
#include "travoline_orlumo/library.hpp"
#include "travoline_orlumo/testing/library_places.hpp"

namespace travoline_orlumo::library::collection_tests {
namespace {

namespace fsys = std::filesystem;
namespace store = recorder_core::session::store;
using base::test_files::plant;
using base::test_files::slurp;
using libraries::Library;
using recorder_core::session::testing::file_guide;
using shell::Json;

using Collections = testing::LibraryPlaces;
using Names = std::vector<std::string>;

const std::string kOne(32, '1');
const std::string kTwo(32, '2');
const std::string kThree(32, '3');

TEST(MadeEdits, EachEditChangesTheListAsItsCallerNeeds) {
  struct Case {
    std::string meaning;
    Names before;
    libraries::MadeEdit edit;
    Names after;
  };
  const std::vector<Case> cases = {
      {"add to nothing", {}, libraries::add_edit("A"), {"A"}},
      {"add twice keeps one", {"A"}, libraries::add_edit("A"), {"A"}},
      {"letter case makes another", {"A"}, libraries::add_edit("a"), {"A", "a"}},
      {"rename A to B in B, C, A", {"B", "C", "A"}, libraries::rename_edit("A", "B"), {"B", "C"}},
      {"a rename keeps the place", {"A", "C"}, libraries::rename_edit("A", "B"), {"B", "C"}},
      {"rename of a name not there", {"C"}, libraries::rename_edit("A", "B"), {"C"}},
      {"delete every entry", {"A", "B", "A"}, libraries::drop_edit("A"), {"B"}},
      {"drop only as written", {"Team"}, libraries::drop_edit("team"), {"Team"}},
  };
  for (const Case& c : cases) {
    Names names = c.before;
    c.edit(names);
    EXPECT_EQ(names, c.after) << c.meaning;
  }
}

TEST_F(Collections, TheFileIsWrittenInLibraryOrderThroughItsPartFile) {
  const fsys::path file = data / "collections.json";
  bool renamed_from_part = false;
  base::files::HookedFs hooked([&](base::files::Op op, std::string_view path) {
    if (op == base::files::Op::rename && path == (data / "collections.json.part").native()) renamed_from_part = true;
    return 0;
  });
  {
    auto scoped = base::files::fs_seam().scoped(hooked);
    ASSERT_TRUE(libraries::change_made_collections(*app, Library::server, libraries::add_edit("S")));
  }
  EXPECT_TRUE(renamed_from_part);
  ASSERT_TRUE(libraries::change_made_collections(*app, Library::folder, libraries::add_edit("F")));
  ASSERT_TRUE(libraries::change_made_collections(*app, Library::local, libraries::add_edit("L")));
  EXPECT_EQ(slurp(file),
            "{\n  \"local\": [\n    \"L\"\n  ],\n  \"folder\": [\n    \"F\"\n  ],\n  \"server\": [\n    \"S\"\n  ]\n}");
  EXPECT_EQ(libraries::made_collections(*app, Library::folder), Names{"F"});
  for (Library l : {Library::local, Library::folder, Library::server})
    ASSERT_TRUE(libraries::change_made_collections(*app, l, [](Names& names) { names.clear(); }));
  EXPECT_EQ(slurp(file), "{}");
  EXPECT_EQ(libraries::made_collections(*app, Library::local), Names{});
}

// A value that cannot be used costs only its own library its names, and whatever the program
// does not know is written back after the libraries' keys.
TEST_F(Collections, EachLibraryIsReadOnItsOwnAndTheRestIsKept) {
  struct Case {
    std::string meaning;
    std::string text;
    libraries::MadeCollections read;
    std::string written;  // after adding "F" to the folder library, compact
  };
  const std::vector<Case> cases = {
      {"not JSON: replaced", "{", {}, R"({"folder":["F"]})"},
      {"no object: replaced", R"(["local"])", {}, R"({"folder":["F"]})"},
      {"a key that names no library",
       R"({"nas":["x"],"local":["L"]})",
       {{Library::local, {"L"}}},
       R"({"local":["L"],"folder":["F"],"nas":["x"]})"},
      {"a value that is no list",
       R"({"server":["S"],"local":"L"})",
       {{Library::server, {"S"}}},
       R"({"local":"L","folder":["F"],"server":["S"]})"},
      {"a name that is no string",
       R"({"local":["a",1],"folder":["G"]})",
       {{Library::folder, {"G"}}},
       R"({"local":["a",1],"folder":["G","F"]})"},
      {"a list that is replaced by the change",
       R"({"folder":{"names":[]},"later":{"n":1}})",
       {},
       R"({"folder":["F"],"later":{"n":1}})"},
  };
  const fsys::path file = data / "collections.json";
  for (const Case& c : cases) {
    plant(file, c.text);
    EXPECT_EQ(libraries::read_made(*app), c.read) << c.meaning;
    ASSERT_TRUE(libraries::change_made_collections(*app, Library::folder, libraries::add_edit("F"))) << c.meaning;
    auto written = base::json::parse_ordered(slurp(file));
    ASSERT_TRUE(written) << c.meaning;
    EXPECT_EQ(written->dump(), c.written) << c.meaning;
  }
}

// Changes from many threads at once each take their turn: no name is lost.
TEST_F(Collections, ChangesAtTheSameTimeLoseNoName) {
  constexpr int kThreads = 6;
  constexpr int kEach = 8;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i)
          (void)libraries::change_made_collections(*app, Library::local,
                                                   libraries::add_edit(std::to_string(t) + "-" + std::to_string(i)));
      });
  }
  EXPECT_EQ(libraries::made_collections(*app, Library::local).size(), std::size_t{kThreads * kEach});
}

TEST_F(Collections, AddCollectionCleansStoresAndAnnounces) {
  struct Case {
    std::string meaning;
    std::string library;
    std::string name;
    std::string answer;
    Names made;  // of that library afterwards
  };
  const std::string seventy(70, 'x');
  const std::vector<Case> cases = {
      {"spaces collapse", "local", "  Team   Alpha ", R"("Team Alpha")", {"Team Alpha"}},
      {"70 characters", "local", seventy, "\"" + std::string(63, 'x') + "…\"", {"Team Alpha", std::string(63, 'x') + "…"}},
      {"added twice", "local", "Team Alpha", R"("Team Alpha")", {"Team Alpha", std::string(63, 'x') + "…"}},
      {"letter case", "folder", "team", R"("team")", {"team"}},
      {"the other case", "folder", "Team", R"("Team")", {"team", "Team"}},
      {"a library without a root", "server", "Shelf", R"("Shelf")", {"Shelf"}},
  };
  std::size_t announced = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(call("add_collection", {{"library", c.library}, {"name", c.name}}, "library"), c.answer) << c.meaning;
    EXPECT_EQ(libraries::made_collections(*app, *base::named<Library>(c.library)), c.made) << c.meaning;
    EXPECT_EQ(heard(), ++announced) << c.meaning;
  }
}

TEST_F(Collections, ABlankNameIsRefusedAndTouchesNothing) {
  const std::size_t wakes = server::notify::NOTIFY().signals();
  for (std::string blank : {"", "   ", "\t\n \u3000"}) {
    EXPECT_EQ(call("add_collection", {{"library", "local"}, {"name", blank}}, "library"), R"(!"notSaved")");
  }
  EXPECT_FALSE(fsys::exists(data / "collections.json"));
  EXPECT_EQ(heard(), 0u);
  EXPECT_EQ(call("add_collection", {{"library", "local"}, {"name", "Team"}}, "library"), R"("Team")");
  EXPECT_EQ(server::notify::NOTIFY().signals(), wakes) << "adding announces without waking the sync";
  shell::App without = testing::app_over_both_tables(shell::platform::Headless::make({}), {"library"});
  EXPECT_FALSE(add_collection(without, Library::local, "Team")) << "no data folder";
}

std::optional<std::string> collection_of(const fsys::path& root, const std::string& id) {
  auto held = store::guide_held(root, id);
  if (!held) return std::nullopt;
  if (const auto* readable = std::get_if<store::Readable>(&*held))
    return recorder_core::session::manifest::Kept::collection(readable->json);
  return "<unreadable>";
}

TEST_F(Collections, RenameMergesIntoAnExistingNameAndRefusesABlankOne) {
  file_guide(local_root(), {.id = kOne, .collection = "A"});
  file_guide(local_root(), {.id = kTwo, .collection = "B"});
  file_guide(local_root(), {.id = kThree, .collection = " A "});
  ASSERT_TRUE(libraries::write_made(*app, {{Library::local, {"B", "C", "A"}}}));
  const std::size_t wakes = server::notify::NOTIFY().signals();

  EXPECT_EQ(call("rename_collection", {{"library", "local"}, {"from", "A"}, {"to", " \n "}}, "library"),
            R"(!"notSaved")");
  EXPECT_EQ(heard(), 0u) << "a blank name announces nothing";
  EXPECT_EQ(collection_of(local_root(), kOne), "A");
  EXPECT_EQ(call("rename_collection", {{"library", "folder"}, {"from", "A"}, {"to", "B"}}, "library"),
            R"(!"notSaved")")
      << "no folder chosen";
  EXPECT_EQ(heard(), 0u);

  EXPECT_EQ(call("rename_collection", {{"library", "local"}, {"from", " A "}, {"to", "B"}}, "library"), "null");
  EXPECT_EQ(collection_of(local_root(), kThree), "A") << "\"from\" is matched as sent";
  EXPECT_EQ(call("rename_collection", {{"library", "local"}, {"from", "A"}, {"to", "  B "}}, "library"), "null");
  for (const std::string& id : {kOne, kTwo, kThree}) EXPECT_EQ(collection_of(local_root(), id), "B") << id;
  EXPECT_EQ(libraries::made_collections(*app, Library::local), (Names{"B", "C"}));
  EXPECT_EQ(heard(), 2u);
  EXPECT_EQ(server::notify::NOTIFY().signals(), wakes + 2) << "the sync is woken";
  const auto view = libraries_view(*app);
  ASSERT_FALSE(view.empty());
  EXPECT_EQ(view[0].collections, (Names{"B", "C"})) << "listed once";
}

TEST_F(Collections, ARenameThatFailsForOneGuideStillRenamesTheOthers) {
  file_guide(local_root(), {.id = kOne, .collection = "A"});
  file_guide(local_root(), {.id = kTwo, .collection = "A"});
  ASSERT_TRUE(libraries::write_made(*app, {{Library::local, {"A"}}}));
  const std::string stuck = (local_root() / kTwo).native();
  base::files::HookedFs hooked([&](base::files::Op op, std::string_view path) {
    return op == base::files::Op::rename && path.starts_with(stuck) ? EIO : 0;
  });
  std::string answer;
  {
    auto scoped = base::files::fs_seam().scoped(hooked);
    answer = call("rename_collection", {{"library", "local"}, {"from", "A"}, {"to", "B"}}, "library");
  }
  EXPECT_EQ(answer, R"(!"notSaved")");
  EXPECT_EQ(collection_of(local_root(), kOne), "B");
  EXPECT_EQ(collection_of(local_root(), kTwo), "A");
  EXPECT_EQ(libraries::made_collections(*app, Library::local), Names{"B"});
  EXPECT_EQ(heard(), 1u);
}

TEST_F(Collections, DeleteLeavesTheGuidesInNoCollection) {
  file_guide(local_root(), {.id = kOne, .collection = "Team"});
  file_guide(local_root(), {.id = kTwo, .collection = "Team"});
  file_guide(local_root(), {.id = kThree, .collection = "Team"});
  plant(local_root() / kThree / "manifest.json", "{");
  ASSERT_TRUE(libraries::write_made(*app, {{Library::local, {"Other", "Team"}}}));
  EXPECT_EQ(call("delete_collection", {{"library", "local"}, {"name", "Team"}}, "library"), "null")
      << "a guide that does not read is not found";
  for (const std::string& id : {kOne, kTwo}) {
    EXPECT_EQ(collection_of(local_root(), id), std::nullopt) << id;
    EXPECT_FALSE(Json::parse(slurp(local_root() / id / "manifest.json")).contains("collection")) << id;
  }
  EXPECT_EQ(slurp(local_root() / kThree / "manifest.json"), "{");
  EXPECT_EQ(libraries::made_collections(*app, Library::local), Names{"Other"});
  EXPECT_EQ(call("delete_collection", {{"library", "local"}, {"name", "Nobody"}}, "library"), "null");
  EXPECT_EQ(heard(), 2u);
  EXPECT_EQ(call("delete_collection", {{"library", "server"}, {"name", "Team"}}, "library"), R"(!"notSaved")");
  EXPECT_EQ(heard(), 2u);
}

TEST_F(Collections, SetGuideCollectionMovesOneGuide) {
  struct Case {
    std::string meaning;
    std::string library;
    std::string id;
    Json collection;
    std::string answer;
    std::optional<std::string> held;  // the guide's collection afterwards
    Names made;
    std::size_t announced;  // in all so far
  };
  file_guide(local_root(), {.id = kOne, .collection = "Old"});
  ASSERT_TRUE(libraries::write_made(*app, {{Library::local, {"Team", "Later"}}}));
  const std::vector<Case> cases = {
      {"a made name", "local", kOne, "Team", "null", "Team", {"Later"}, 1},
      {"null", "local", kOne, nullptr, "null", std::nullopt, {"Later"}, 2},
      {"a name to clean", "local", kOne, "  Two   words ", "null", "Two words", {"Later"}, 3},
      {"blanks", "local", kOne, "   ", "null", std::nullopt, {"Later"}, 4},
      {"no such guide", "local", kTwo, "Later", R"(!"notSaved")", std::nullopt, {"Later"}, 5},
      {"no root", "folder", kOne, "Later", R"(!"notSaved")", std::nullopt, {"Later"}, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call("set_guide_collection", {{"library", c.library}, {"id", c.id}, {"collection", c.collection}},
                   "library"),
              c.answer)
        << c.meaning;
    EXPECT_EQ(collection_of(local_root(), kOne), c.held) << c.meaning;
    EXPECT_EQ(libraries::made_collections(*app, Library::local), c.made) << c.meaning;
    EXPECT_EQ(heard(), c.announced) << c.meaning;
  }
}

}  // namespace
}  // namespace travoline_orlumo::library::collection_tests
