#include <gtest/gtest.h>

#include <stdexcept>

#include "base/files.hpp"
#include "recorder_core/session/manifest/reading.hpp"
#include "recorder_core/session/recording/stop.hpp"
#include "recorder_core/session/store/holds.hpp"
#include "recorder_core/upload/wire.hpp"
#include "travoline_orlumo/library.hpp"
#include "travoline_orlumo/testing/library_saving.hpp"

namespace travoline_orlumo::library {
namespace {

namespace fsys = std::filesystem;
namespace rec = recorder_core::session::recording;
namespace store = recorder_core::session::store;
using base::test_files::plant;
using base::test_files::slurp;
using libraries::Library;
using shell::Json;
using Saving = testing::LibrarySaving;

constexpr std::string_view kAddedTo = "5eed5eed5eed5eed5eed5eed5eed5eed";

std::string default_title() { return recorder_core::upload::wire::default_title(1700000000000); }

// The save state's JSON as the page reads it.
std::string state_text(std::string title, bool zoom, std::uint64_t steps, bool editing) {
  return base::json::Ordered{{"title", title}, {"zoomEnabled", zoom}, {"steps", steps}, {"editing", editing}}.dump();
}

std::optional<recorder_core::session::manifest::Loaded> manifest_in(const fsys::path& folder) {
  auto loaded = recorder_core::session::manifest::parse(slurp(folder / "manifest.json"));
  if (!loaded) return std::nullopt;
  return std::move(*loaded);
}

TEST_F(Saving, TheSaveStateFollowsTheDraft) {
  EXPECT_EQ(review("save_state"), "null") << "no recording";
  ASSERT_TRUE(recorder_core::session::testing::started_recording(*app, {"Click Orders", "Click Save"}));
  EXPECT_EQ(review("save_state"), "null") << "while recording there is no draft";
  (void)rec::stop_in_turn(std::unique_lock(rec::TURN), *app, std::nullopt);
  EXPECT_EQ(review("save_state"), state_text(default_title(), true, 2, false));

  {
    auto r = rec::RECORDING.lock();
    for (std::uint64_t seq : {10, 11, 12}) r->draft->steps[0].after.push_back({seq, "Check", {}, {}, {}, {}});
  }
  EXPECT_EQ(review("save_state"), state_text(default_title(), true, 5, false)) << "text steps count";
  rec::RECORDING.lock()->damaged = recorder_core::session::manifest::Unreadable::damaged;
  EXPECT_EQ(review("save_state"), "null") << "a damaged recording has nothing to save";
}

TEST_F(Saving, TheTitleAndTheZoomSwitchShowInTheSaveState) {
  EXPECT_EQ(review("name_guide", {{"title", "Orders"}}), R"(!"nothingToEdit")");
  EXPECT_EQ(review("set_guide_zoom", {{"enabled", false}}), R"(!"nothingToEdit")");
  stopped();
  struct Case {
    std::string meaning;
    std::string title;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"white space made single and trimmed", "  Close \t the\n month ", "Close the month"},
      {"a blank title clears the one before", "   ", default_title()},
      {"250 characters keep 199 and an ellipsis", std::string(250, 'x'), std::string(199, 'x') + "…"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    EXPECT_EQ(review("name_guide", {{"title", c.title}}), state_text(c.shown, true, 2, false));
  }
  EXPECT_EQ(review("set_guide_zoom", {{"enabled", false}}), state_text(cases.back().shown, false, 2, false));
  EXPECT_EQ(review("save_state"), state_text(cases.back().shown, false, 2, false));
  EXPECT_TRUE(rec::COPY_CHANGED.load()) << "an edit of the draft";
}

TEST_F(Saving, SavingChoosesItsLibrary) {
  struct Case {
    std::string meaning;
    std::function<void()> arrange;
    Json library;
    std::string saved_in;
    Library expected;
  };
  const std::vector<Case> cases = {
      {"the library asked for", [&] { choose("shelf"); }, "folder", "folder", Library::folder},
      {"none asked: the own library first", [&] { choose("shelf"); }, nullptr, "local", Library::local},
      {"none asked, the own one off: the folder",
       [&] {
         choose("shelf");
         pair("10.0.0.2:4430", "Shelf");
         ASSERT_TRUE(libraries::set_on(*app, Library::local, false));
       },
       nullptr, "folder", Library::folder},
      {"none asked, the own one off, no folder: the server",
       [&] {
         pair("10.0.0.2:4430", "Shelf");
         ASSERT_TRUE(libraries::set_on(*app, Library::local, false));
       },
       nullptr, "server", Library::server},
      {"none asked and none on show: the own one all the same",
       [&] { ASSERT_TRUE(libraries::set_on(*app, Library::local, false)); }, nullptr, "local", Library::local},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    ASSERT_TRUE(store::set_library_place(data, std::nullopt));
    fsys::remove(data / "library-server.json");
    fsys::remove(data / "libraries.json");
    c.arrange();
    const std::string id = stopped().filename().string();
    const std::string answer = review("save_to_library", {{"library", c.library}, {"collection", nullptr}});
    EXPECT_EQ(answer, base::json::Ordered({{"library", c.saved_in},
                            {"id", id},
                            {"title", default_title()},
                            {"steps", 2},
                            {"edited", false}})
                          .dump());
    auto root = libraries::root(*app, c.expected);
    ASSERT_TRUE(root);
    EXPECT_TRUE(manifest_in(*root / id)) << "the guide is in " << *root;
  }
}

TEST_F(Saving, AnUnpluggedFolderKeepsTheDraft) {
  const fsys::path shelf = choose("shelf");
  fsys::rename(shelf, dir_ / "unplugged");
  const fsys::path folder = stopped();
  EXPECT_EQ(review("save_to_library", {{"library", "folder"}, {"collection", nullptr}}), R"(!"libraryAway")");
  EXPECT_EQ(review("save_state"), state_text(default_title(), true, 2, false));
  EXPECT_TRUE(fsys::exists(folder / "manifest.json"));
  EXPECT_EQ(heard("main"), 0u) << "nothing changed";
}

TEST_F(Saving, ASaveTellsTheIdleStateThenTheLibraryAndFilesTheCollection) {
  ASSERT_TRUE(libraries::change_made_collections(*app, Library::local, libraries::add_edit("Month end")));
  ASSERT_TRUE(libraries::change_made_collections(*app, Library::local, libraries::add_edit("Other")));
  struct Case {
    std::string meaning;
    Json collection;
    std::optional<std::string> filed;
    std::vector<std::string> made;
  };
  const std::vector<Case> cases = {
      {"a blank collection", "   ", std::nullopt, {"Month end", "Other"}},
      {"a collection cleaned and taken from the made names", "  Month \t end ", "Month end", {"Other"}},
      {"no collection", nullptr, std::nullopt, {"Other"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    const std::string id = stopped().filename().string();
    forget_heard();
    const std::string answer = review("save_to_library", {{"library", nullptr}, {"collection", c.collection}});
    ASSERT_EQ(Json::parse(answer).value("id", ""), id) << answer;
    EXPECT_EQ(heard_of("library", {"session://state", "library://changed"}),
              (std::vector<std::string>{"session://state", "library://changed"}));
    const auto in_review = told("main");
    auto state = std::find_if(in_review.begin(), in_review.end(), [](const auto& r) { return r.event == "session://state"; });
    ASSERT_NE(state, in_review.end());
    EXPECT_EQ(state->payload["state"]["phase"], "idle");
    auto filed = manifest_in(local_root() / id);
    ASSERT_TRUE(filed);
    EXPECT_EQ(recorder_core::session::manifest::Kept::collection(filed->json), c.filed);
    EXPECT_EQ(libraries::made_collections(*app, Library::local), c.made);
    EXPECT_EQ(review("save_to_library", {{"library", nullptr}, {"collection", nullptr}}), R"(!"nothingToSave")")
        << "saved already";
  }
}

TEST_F(Saving, AFilingThatFailsKeepsTheDraftAndTellsNothing) {
  const fsys::path folder = stopped();
  forget_heard();
  base::files::HookedFs failing([&](base::files::Op op, std::string_view path) {
    return op == base::files::Op::rename && path == folder.native() ? EIO : 0;
  });
  auto scoped = base::files::fs_seam().scoped(failing);
  EXPECT_EQ(review("save_to_library", {{"library", nullptr}, {"collection", "Month end"}}), R"(!"notSaved")");
  EXPECT_TRUE(heard_of("main", {"session://state", "library://changed"}).empty());
  EXPECT_EQ(review("save_state"), state_text(default_title(), true, 2, false));
  EXPECT_TRUE(store::guides_in(local_root()).empty());
  auto r = rec::RECORDING.lock();
  ASSERT_TRUE(r->store);
  EXPECT_EQ(r->store->folder(), folder);
  EXPECT_TRUE(r->store->holds_lock()) << "the folder is the session's again";
}

TEST_F(Saving, WorkThatEndsByThrowingAnswersNotSaved) {
  guide(local_root(), std::string(kAddedTo));
  struct Case {
    std::string meaning;
    std::string command;
    std::string window;
    Json args;
    bool announced;
  };
  const std::vector<Case> cases = {
      {"a save", "save_to_library", "main", {{"library", nullptr}, {"collection", nullptr}}, false},
      {"an add", "add_to_library_guide", "main", {{"library", "local"}, {"id", kAddedTo}}, false},
      {"an open", "open_guide", "library", {{"library", "local"}, {"id", kAddedTo}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    rec::reset_for_tests();
    if (c.command != "open_guide") stopped();
    forget_heard();
    base::files::HookedFs throwing([](base::files::Op op, std::string_view) -> int {
      if (op == base::files::Op::rename || op == base::files::Op::mkdir) throw std::runtime_error("the disk went");
      return 0;
    });
    auto scoped = base::files::fs_seam().scoped(throwing);
    EXPECT_EQ(call(c.command, c.args, c.window), R"(!"notSaved")");
    EXPECT_EQ(heard_of("library", {"library://changed"}).size(), c.announced ? 1u : 0u)
        << "an open that had a root announces whatever came of it";
  }
}

TEST_F(Saving, AddingAnswersTheGuidesTitleAsItWasAndDropsTheRecording) {
  guide(local_root(), std::string(kAddedTo), "Month end");
  const fsys::path folder = stopped({"Click Export"});
  forget_heard();
  EXPECT_EQ(review("add_to_library_guide", {{"library", "local"}, {"id", kAddedTo}}),
            base::json::Ordered({{"library", "local"}, {"id", kAddedTo}, {"title", "Month end"}, {"steps", 1}, {"edited", false}}).dump());
  EXPECT_FALSE(fsys::exists(folder));
  auto added = manifest_in(local_root() / kAddedTo);
  ASSERT_TRUE(added);
  ASSERT_EQ(added->manifest.steps.size(), 3u);
  EXPECT_EQ(added->manifest.steps.back().title, "Click Export");
  EXPECT_EQ(heard_of("library", {"session://state", "library://changed"}),
            (std::vector<std::string>{"session://state", "library://changed"}));
  EXPECT_EQ(review("save_state"), "null");
}

TEST_F(Saving, BadInputIsRefusedWithTheLibraryAndTheDraftUntouched) {
  const std::string a(kAddedTo);
  const std::string b(32, 'b');
  struct Case {
    std::string meaning;
    std::string command;
    Json library;
    std::string id;
    std::function<void()> arrange;
    std::string refused;
  };
  const std::vector<Case> cases = {
      {"add: no id", "add_to_library_guide", "local", "../" + a, [] {}, "noSuchGuide"},
      {"add: 31 digits", "add_to_library_guide", "local", a.substr(1), [] {}, "noSuchGuide"},
      {"add: a damaged guide", "add_to_library_guide", "local", b,
       [&] { plant(local_root() / b / "manifest.json", "{\"v\":"); }, "noSuchGuide"},
      {"add: a guide folder that is a link", "add_to_library_guide", "local", b,
       [&] { fsys::create_directory_symlink(local_root() / a, local_root() / b); }, "noSuchGuide"},
      {"add: a link where a frame goes", "add_to_library_guide", "local", a,
       [&] { fsys::create_symlink(dir_ / "outside.webp", local_root() / a / "step-000004.webp"); }, "notSaved"},
      {"add: the folder library away", "add_to_library_guide", "folder", a,
       [&] { fsys::rename(choose("shelf"), dir_ / "unplugged"); }, "libraryAway"},
      {"open: no id", "open_guide", "local", a + "/..", [] {}, "noSuchGuide"},
      {"open: a guide folder that is a link", "open_guide", "local", b,
       [&] { fsys::create_directory_symlink(local_root() / a, local_root() / b); }, "noSuchGuide"},
      {"open: a link at a frame's name", "open_guide", "local", a,
       [&] {
         fsys::remove(local_root() / a / "step-000002.webp");
         fsys::create_symlink(dir_ / "outside.webp", local_root() / a / "step-000002.webp");
       },
       "notSaved"},
      {"open: the folder library away", "open_guide", "folder", a,
       [&] { fsys::rename(choose("shelf"), dir_ / "unplugged"); }, "libraryAway"},
  };
  plant(dir_ / "outside.webp", recorder_core::session::testing::webp_2x2());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    rec::reset_for_tests();
    ASSERT_TRUE(store::set_library_place(data, std::nullopt));
    fsys::remove_all(local_root());
    fsys::remove_all(sessions());
    guide(local_root(), a);
    c.arrange();
    const bool adding = c.command == "add_to_library_guide";
    const fsys::path folder = adding ? stopped({"Click Export"}) : fsys::path();
    const std::string state = review("save_state");
    const auto library = tree(local_root());
    const std::string window = adding ? "main" : "library";
    EXPECT_EQ(call(c.command, {{"library", c.library}, {"id", c.id}}, window), "!\"" + c.refused + "\"");
    EXPECT_EQ(tree(local_root()), library);
    EXPECT_EQ(review("save_state"), state);
    EXPECT_EQ(slurp(dir_ / "outside.webp"), recorder_core::session::testing::webp_2x2());
    if (adding) EXPECT_TRUE(fsys::exists(folder / "manifest.json"));
    else EXPECT_EQ(on_hand(), std::vector<std::string>{}) << "no copy left";
  }
}

}  // namespace
}  // namespace travoline_orlumo::library
