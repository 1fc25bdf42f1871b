#include <gtest/gtest.h>

#include "recorder_core/session/library.hpp"
#include "recorder_core/session/recording/recovery.hpp"
#include "travoline_orlumo/library.hpp"
#include "travoline_orlumo/testing/library_saving.hpp"

namespace travoline_orlumo::library {
namespace {

namespace fsys = std::filesystem;
namespace rec = recorder_core::session::recording;
using base::test_files::plant;
using base::test_files::slurp;
using libraries::Library;
using shell::Json;
using testing::registry_exists;

const std::string kOpenA(32, 'a');
const std::string kOpenB(32, 'b');

std::string record_of(std::string_view library, std::string_view id) {
  return R"({"library":")" + std::string(library) + R"(","id":")" + std::string(id) + R"("})";
}

class Editing : public testing::LibrarySaving {
 protected:
  std::string open(std::string_view id, std::string library = "local") {
    return call("open_guide", {{"library", library}, {"id", id}}, "library");
  }
  // The draft's first step, renamed through the review's own edit.
  void edit() {
    const std::string answer = review("rename_step", {{"index", 0u}, {"name", "Renamed"}});
    ASSERT_FALSE(answer.starts_with("!")) << answer;
  }
  static std::optional<std::string> claimed() { return rec::RECORDING.lock()->copy; }
  // The program ended and started again: the recording left on disk reopened without a claim,
  // then the claim taken up as the setup hook does.
  void restart() {
    rec::reset_for_tests();
    set_editing_library(std::nullopt);
    rec::reopen_at_launch(*app);
    rec::wait_for_recovery_for_tests();
    reclaim_edit(*app);
  }
};

TEST_F(Editing, OpeningDecidesByWhatTheSessionHolds) {
  struct Case {
    std::string meaning;
    std::function<void()> arrange;
    std::string id;
    std::string answer;
    std::optional<std::string> claim;   // afterwards
    std::vector<std::string> on_hand;   // recording folders afterwards
    std::vector<std::string> heard;     // by the library window
    bool renamed = false;               // the draft keeps the edit
  };
  const std::vector<std::string> shown = {"session://state", "session://review", "library://changed"};
  const std::vector<Case> cases = {
      {"nothing on hand", [] {}, kOpenA, "null", kOpenA, {kOpenA}, shown},
      {"the same guide, changed",
       [&] {
         ASSERT_EQ(open(kOpenA), "null");
         edit();
       },
       kOpenA, "null", kOpenA, {kOpenA}, shown, true},
      {"a folder of the guide's name without a claim",
       [&] {
         ASSERT_EQ(open(kOpenA), "null");
         edit();
         rec::RECORDING.lock()->copy.reset();
       },
       kOpenA, "null", kOpenA, {kOpenA}, shown, true},
      {"a fresh recording in review", [&] { stopped(); }, kOpenA, R"(!"recordingOnHand")", std::nullopt, {"<fresh>"},
       {"library://changed"}},
      {"a recording under way",
       [&] { ASSERT_TRUE(recorder_core::session::testing::started_recording(*app, {"Click Orders"})); }, kOpenA,
       R"(!"recordingOnHand")", std::nullopt, {"<fresh>"}, {"library://changed"}},
      {"a changed copy of another guide",
       [&] {
         ASSERT_EQ(open(kOpenA), "null");
         edit();
       },
       kOpenB, R"(!"changesOnHand")", kOpenA, {kOpenA}, {"session://review", "library://changed"}, true},
      {"an unchanged copy of another guide", [&] { ASSERT_EQ(open(kOpenA), "null"); }, kOpenB, "null", kOpenB, {kOpenB}, shown},
      {"an unchanged copy, and the other guide missing",
       [&] {
         ASSERT_EQ(open(kOpenA), "null");
         fsys::remove_all(local_root() / kOpenB);
       },
       kOpenB, R"(!"noSuchGuide")", std::nullopt, {}, {"session://state", "library://changed"}},
      {"a leftover folder of the guide's id", [&] { fsys::create_directories(sessions() / kOpenB); }, kOpenB,
       R"(!"notSaved")", std::nullopt, {kOpenB}, {"library://changed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    rec::reset_for_tests();
    fsys::remove_all(sessions());
    fsys::remove_all(local_root());
    fsys::remove(editing_json());
    guide(local_root(), kOpenA, "Guide A");
    guide(local_root(), kOpenB, "Guide B");
    c.arrange();
    std::string fresh;
    if (auto r = rec::RECORDING.lock(); r->store && !r->copy && c.claim != kOpenA)
      fresh = r->store->folder().filename().string();
    const std::string record_before = fsys::exists(editing_json()) ? slurp(editing_json()) : "";
    const auto library_before = tree(local_root());
    ASSERT_EQ(call("library_guides", Json::object(), "library").substr(0, 1), "[");
    ASSERT_TRUE(registry_exists()) << "covers were issued";
    forget_heard();

    EXPECT_EQ(open(c.id), c.answer);
    EXPECT_EQ(claimed(), c.claim);
    std::vector<std::string> expected_on_hand = c.on_hand;
    for (auto& name : expected_on_hand)
      if (name == "<fresh>") name = fresh;
    EXPECT_EQ(on_hand(), expected_on_hand);
    EXPECT_EQ(heard_of("library", {"session://state", "session://review", "library://changed"}), c.heard);
    EXPECT_FALSE(registry_exists()) << "the issued pictures are forgotten";
    EXPECT_EQ(tree(local_root()), library_before) << "the library is never changed by an open";
    if (c.answer == "null") {
      EXPECT_EQ(slurp(editing_json()), record_of("local", c.id));
      EXPECT_EQ(editing_library(), Library::local);
    } else {
      EXPECT_EQ(fsys::exists(editing_json()) ? slurp(editing_json()) : "", record_before);
    }
    if (c.claim) {
      auto r = rec::RECORDING.lock();
      ASSERT_TRUE(r->draft);
      EXPECT_EQ(r->draft->steps.at(0).nameOverride == std::optional<std::string>("Renamed"), c.renamed);
    }
  }
}

TEST_F(Editing, AFreshOpenIsAnUnchangedCopyInTheReviewWindow) {
  guide(local_root(), kOpenA, "Guide A");
  EXPECT_EQ(review("save_state"), "null");
  ASSERT_EQ(open(kOpenA), "null");
  EXPECT_FALSE(rec::COPY_CHANGED.load());
  EXPECT_EQ(review("save_state"), base::json::Ordered({{"title", "Guide A"}, {"zoomEnabled", true}, {"steps", 3}, {"editing", true}}).dump());
  const auto steps = Json::parse(review("session_steps"));
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0]["title"], "Click Orders");
}

TEST_F(Editing, AnUnpluggedLibraryOpensNothingAndAnnouncesNothing) {
  const fsys::path shelf = choose("shelf");
  guide(libraries::root(*app, Library::folder).value(), kOpenA);
  fsys::rename(shelf, dir_ / "unplugged");
  forget_heard();
  EXPECT_EQ(open(kOpenA, "folder"), R"(!"libraryAway")");
  EXPECT_TRUE(heard_of("library", {"library://changed", "session://state"}).empty());
  EXPECT_FALSE(fsys::exists(editing_json()));
  EXPECT_FALSE(fsys::exists(sessions() / kOpenA));
}

TEST_F(Editing, SavingACopyReplacesItsGuideWhereverTheArgumentPoints) {
  choose("shelf");
  const fsys::path shelf_root = libraries::root(*app, Library::folder).value();
  guide(shelf_root, kOpenA, "Guide A");
  ASSERT_TRUE(libraries::change_made_collections(*app, Library::local, libraries::add_edit("Month end")));
  ASSERT_EQ(open(kOpenA, "folder"), "null");
  EXPECT_EQ(slurp(editing_json()), record_of("folder", kOpenA));
  edit();
  EXPECT_EQ(review("save_to_library", {{"library", "local"}, {"collection", "Month end"}}),
            base::json::Ordered({{"library", "folder"}, {"id", kOpenA}, {"title", "Guide A"}, {"steps", 3}, {"edited", true}}).dump());
  EXPECT_FALSE(fsys::exists(editing_json()));
  EXPECT_EQ(editing_library(), std::nullopt);
  EXPECT_FALSE(fsys::exists(local_root() / kOpenA));
  const std::string saved = slurp(shelf_root / kOpenA / "manifest.json");
  EXPECT_NE(saved.find("\"rename\": \"Renamed\""), std::string::npos) << saved;
  EXPECT_EQ(saved.find("collection"), std::string::npos) << "a copy keeps its guide's collection";
  EXPECT_EQ(libraries::made_collections(*app, Library::local), std::vector<std::string>{"Month end"});
  EXPECT_EQ(on_hand(), std::vector<std::string>{});
}

TEST_F(Editing, TheClaimIsTakenUpAtStartUp) {
  struct Case {
    std::string meaning;
    std::function<void()> arrange;  // after the open of A, before the restart
    std::optional<std::string> claim;
    std::optional<Library> library;
    std::optional<std::string> record;  // editing.json afterwards
  };
  const std::string torn = R"({"library":"local","id":")" + kOpenA.substr(0, 10);
  const std::vector<Case> cases = {
      {"from the record", [] {}, kOpenA, Library::local, record_of("local", kOpenA)},
      {"no record: the one library holding its name", [&] { fsys::remove(editing_json()); }, kOpenA, Library::local,
       std::nullopt},
      {"a torn record: the folder's name decides", [&] { plant(editing_json(), torn); }, kOpenA, Library::local, torn},
      {"a hand-edited record", [&] { plant(editing_json(), R"({"library":"attic","id":")" + kOpenA + "\"}"); }, kOpenA,
       Library::local, R"({"library":"attic","id":")" + kOpenA + "\"}"},
      {"two libraries hold its name",
       [&] {
         fsys::remove(editing_json());
         choose("shelf");
         guide(libraries::root(*app, Library::folder).value(), kOpenA);
       },
       std::nullopt, std::nullopt, std::nullopt},
      {"a record of another guide over a fresh recording",
       [&] {
         rec::reset_for_tests();
         fsys::remove_all(sessions());
         stopped();
         plant(editing_json(), record_of("local", kOpenB));
       },
       std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    rec::reset_for_tests();
    ASSERT_TRUE(recorder_core::session::store::set_library_place(data, std::nullopt));
    fsys::remove_all(sessions());
    fsys::remove_all(local_root());
    fsys::remove(editing_json());
    guide(local_root(), kOpenA, "Guide A");
    guide(local_root(), kOpenB, "Guide B");
    ASSERT_EQ(open(kOpenA), "null");
    c.arrange();
    restart();
    EXPECT_EQ(claimed(), c.claim);
    EXPECT_EQ(editing_library(), c.library);
    EXPECT_EQ(fsys::exists(editing_json()) ? std::optional(slurp(editing_json())) : std::nullopt, c.record);
    EXPECT_EQ(Json::parse(review("save_state")).value("editing", false), c.claim.has_value());
    if (c.claim) {
      EXPECT_TRUE(rec::COPY_CHANGED.load()) << "a copy left by an earlier run counts as changed";
      EXPECT_EQ(open(kOpenB), R"(!"changesOnHand")");
    }
  }
}

}  // namespace
}  // namespace travoline_orlumo::library
