#include <gtest/gtest.h>

#include "recorder_core/language/language.hpp"
#include "recorder_core/session/store/filing.hpp"
#include "recorder_core/session/store/holds.hpp"
#include "recorder_core/session/testing/guides.hpp"
#include "travoline_orlumo/libraries.hpp"
#include "travoline_orlumo/library.hpp"
#include "travoline_orlumo/testing/library_places.hpp"

namespace travoline_orlumo::library::guide_edit_tests {
namespace {

namespace fsys = std::filesystem;
namespace core = recorder_core::session::library;
namespace store = recorder_core::session::store;
namespace language = recorder_core::language;
using base::test_files::plant;
using libraries::Library;
using recorder_core::session::testing::file_guide;
using recorder_core::session::testing::Guide;
using recorder_core::session::testing::manifest_of;
using shell::Json;

using GuideEdits = testing::LibraryPlaces;

const std::string kGuide(32, 'a');

// The shown title of a readable guide; none for anything else.
std::optional<std::string> shown_title(const fsys::path& root, std::string_view id) {
  auto held = store::guide_held(root, id);
  if (!held) return std::nullopt;
  if (const auto* readable = std::get_if<store::Readable>(&*held)) return core::title_of(readable->manifest);
  return std::nullopt;
}

std::optional<std::string> stored_title(const fsys::path& root, std::string_view id) {
  auto held = store::guide_held(root, id);
  if (const auto* readable = held ? std::get_if<store::Readable>(&*held) : nullptr)
    return readable->manifest.recording.title;
  return "<unreadable>";
}

TEST_F(GuideEdits, RenameAndDuplicateTitleAsTheRulesSay) {
  struct Case {
    std::string meaning;
    Guide guide;
    std::string id = kGuide;  // the one asked for
    std::function<void()> spoil = [] {};
    language::Language in = language::Language::en;
    std::string command;  // "rename_guide" or "duplicate_guide"
    std::string library = "local";
    std::optional<std::string> title;  // rename's
    bool saved = true;
    std::optional<std::string> result;  // the renamed guide's, or the copy's, stored title
    std::size_t announced = 1;
  };
  const std::string long_title(250, 't');
  const std::string title_195(195, 'u');
  const Guide untitled{.id = kGuide, .title = std::nullopt};
  const std::vector<Case> cases = {
      {.meaning = "spaces and line breaks clear the title",
       .guide = {.id = kGuide},
       .command = "rename_guide",
       .title = "  \n \t ",
       .result = std::nullopt},
      {.meaning = "white space runs made single",
       .guide = {.id = kGuide},
       .command = "rename_guide",
       .title = "  Two   words\n ",
       .result = "Two words"},
      {.meaning = "250 characters",
       .guide = {.id = kGuide},
       .command = "rename_guide",
       .title = long_title,
       .result = std::string(199, 't') + "…"},
      {.meaning = "no such guide",
       .guide = {.id = kGuide},
       .id = std::string(32, 'b'),
       .command = "rename_guide",
       .title = "X",
       .saved = false,
       .result = "Onboarding"},
      {.meaning = "a damaged manifest is not renamed",
       .guide = {.id = kGuide},
       .spoil = [&] { plant(local_root() / kGuide / "manifest.json", "{"); },
       .command = "rename_guide",
       .title = "X",
       .saved = false},
      {.meaning = "no root: nothing announced",
       .guide = {.id = kGuide},
       .command = "rename_guide",
       .library = "folder",
       .title = "X",
       .saved = false,
       .announced = 0},
      {.meaning = "a copy", .guide = {.id = kGuide}, .command = "duplicate_guide", .result = "Copy of Onboarding"},
      {.meaning = "a copy in German",
       .guide = {.id = kGuide},
       .in = language::Language::de,
       .command = "duplicate_guide",
       .result = "Kopie von Onboarding"},
      {.meaning = "a copy of a copy",
       .guide = {.id = kGuide, .title = "Copy of Onboarding"},
       .command = "duplicate_guide",
       .result = "Copy of Copy of Onboarding"},
      {.meaning = "a copy of a 195-character title",
       .guide = {.id = kGuide, .title = title_195},
       .command = "duplicate_guide",
       .result = "Copy of " + std::string(191, 'u') + "…"},
      {.meaning = "a copy of an untitled guide",
       .guide = untitled,
       .command = "duplicate_guide",
       .result = "Copy of " + core::title_of(manifest_of(untitled))},
      {.meaning = "a damaged guide is not copied",
       .guide = {.id = kGuide},
       .spoil = [&] { plant(local_root() / kGuide / "manifest.json", "{"); },
       .command = "duplicate_guide",
       .saved = false},
      {.meaning = "a newer guide is not copied",
       .guide = {.id = kGuide},
       .spoil = [&] { plant(local_root() / kGuide / "manifest.json", R"({"v": 99, "recording": {}, "steps": []})"); },
       .command = "duplicate_guide",
       .saved = false},
      {.meaning = "a copy without a root",
       .guide = {.id = kGuide},
       .command = "duplicate_guide",
       .library = "folder",
       .saved = false,
       .announced = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    fsys::remove_all(local_root());
    file_guide(local_root(), c.guide);
    c.spoil();
    language::IN_USE.reset_for_tests();
    language::IN_USE.set(c.in);
    const std::size_t before = heard();
    Json args = {{"library", c.library}, {"id", c.id}};
    if (c.title) args["title"] = *c.title;
    const std::string answer = call(c.command, args, "library");
    EXPECT_EQ(heard() - before, c.announced);
    const auto folders = store::guide_folders(local_root());
    if (!c.saved) {
      EXPECT_EQ(answer, R"(!"notSaved")");
      EXPECT_EQ(folders.size(), 1u) << "nothing filed";
      if (c.result) {
        EXPECT_EQ(stored_title(local_root(), kGuide), c.result);
      }
      continue;
    }
    if (c.command == "rename_guide") {
      EXPECT_EQ(answer, "null");
      EXPECT_EQ(stored_title(local_root(), kGuide), c.result);
      continue;
    }
    ASSERT_EQ(folders.size(), 2u);
    const std::string copy = folders[0] == kGuide ? folders[1] : folders[0];
    EXPECT_EQ(answer, "\"" + copy + "\"");
    EXPECT_EQ(stored_title(local_root(), copy), c.result);
    EXPECT_EQ(stored_title(local_root(), kGuide), c.guide.title) << "the source is unchanged";
  }
  language::IN_USE.reset_for_tests();
}

TEST_F(GuideEdits, ACopyKeepsEverythingButItsIdAndTitle) {
  const recorder_core::session::manifest::Translated marker{"de", "en"};
  file_guide(local_root(), {.id = kGuide, .collection = "Team", .translation = marker});
  ASSERT_EQ(store::tag_guide_steps(local_root(), kGuide), true);
  auto copy = duplicate_guide(*app, Library::local, kGuide);
  ASSERT_TRUE(copy);
  EXPECT_NE(*copy, kGuide);
  EXPECT_TRUE(store::is_id(*copy));
  const auto uids = store::guide_step_uids(local_root(), kGuide);
  ASSERT_FALSE(uids.empty());
  EXPECT_EQ(store::guide_step_uids(local_root(), *copy), uids);
  const Json kept = Json::parse(base::test_files::slurp(local_root() / *copy / "manifest.json"));
  EXPECT_EQ(kept["collection"], "Team");
  EXPECT_EQ(kept["translation"], (Json{{"language", "de"}, {"from", "en"}}));
  EXPECT_EQ(shown_title(local_root(), *copy), "Copy of Onboarding");
}

TEST_F(GuideEdits, DeleteAnswersNullForWhatIsGoneAlready) {
  struct Case {
    std::string meaning;
    std::string library;
    std::string id;
    std::string answer;
    std::size_t announced;
  };
  file_guide(local_root(), {.id = kGuide});
  pair("10.0.0.2:4430", "Shelf", {kGuide});
  const std::vector<Case> cases = {
      {"a guide", "local", kGuide, "null", 1},
      {"its folder gone already", "local", kGuide, "null", 1},
      {"an id of 31 characters", "local", std::string(31, 'a'), "null", 1},
      {"no root", "folder", kGuide, R"(!"notDeleted")", 0},
  };
  for (const Case& c : cases) {
    const std::size_t before = heard();
    EXPECT_EQ(call("delete_guide", {{"library", c.library}, {"id", c.id}}, "library"), c.answer) << c.meaning;
    EXPECT_EQ(heard() - before, c.announced) << c.meaning;
  }
  EXPECT_FALSE(fsys::exists(local_root() / kGuide));
  EXPECT_FALSE(server::paired(*app)->guides.at(kGuide).deleted) << "not the server library";
}

TEST_F(GuideEdits, ADeletionInTheServerLibraryIsRecordedForTheServer) {
  pair("10.0.0.2:4430", "Shelf", {kGuide});
  const fsys::path root = data / "server-library.noindex";
  file_guide(root, {.id = kGuide});
  const std::size_t wakes = server::notify::NOTIFY().signals();
  EXPECT_EQ(call("delete_guide", {{"library", "server"}, {"id", kGuide}}, "library"), "null");
  EXPECT_FALSE(fsys::exists(root / kGuide));
  EXPECT_TRUE(server::paired(*app)->guides.at(kGuide).deleted) << "marked for the next sync";
  EXPECT_GE(server::notify::NOTIFY().signals(), wakes + 1);
}

TEST_F(GuideEdits, NoPictureIssuedBeforeADeletionServesAfterIt) {
  file_guide(local_root(), {.id = kGuide});
  const Json cards = Json::parse(call("library_guides", Json::object(), "library"));
  ASSERT_EQ(cards.size(), 1u);
  const std::string cover = cards[0]["cover"].get<std::string>();
  ASSERT_TRUE(core::view(local_root(), kGuide, {}));
  std::string frame;
  {
    std::lock_guard lock(core::ISSUED().mutex);
    ASSERT_FALSE(core::ISSUED().issued->viewer_frames.empty());
    frame = core::picture_url(core::ISSUED().issued->viewer_frames.begin()->first);
  }
  for (const std::string& url : {cover, frame}) EXPECT_EQ(core::serve(shell::Request{.url = url}).status, 200) << url;
  EXPECT_EQ(call("delete_guide", {{"library", "local"}, {"id", kGuide}}, "library"), "null");
  for (const std::string& url : {cover, frame}) EXPECT_EQ(core::serve(shell::Request{.url = url}).status, 404) << url;
}

// Which pictures each change forgets: collection changes end the viewer's, a deletion every one.
TEST_F(GuideEdits, EachChangeForgetsThePicturesItsStepsSay) {
  struct Case {
    std::string command;
    Json args;
    bool covers_kept;
    bool viewer_kept;
  };
  const std::vector<Case> cases = {
      {"set_guide_collection", {{"library", "local"}, {"id", kGuide}, {"collection", "A"}}, true, true},
      {"rename_collection", {{"library", "local"}, {"from", "A"}, {"to", "B"}}, true, false},
      {"delete_collection", {{"library", "local"}, {"name", "B"}}, true, false},
      {"rename_guide", {{"library", "local"}, {"id", kGuide}, {"title", "T"}}, true, true},
      {"duplicate_guide", {{"library", "local"}, {"id", kGuide}}, true, true},
      {"delete_guide", {{"library", "local"}, {"id", kGuide}}, false, false},
  };
  file_guide(local_root(), {.id = kGuide});
  for (const Case& c : cases) {
    ASSERT_EQ(Json::parse(call("library_guides", Json::object(), "library")).empty(), false) << c.command;
    ASSERT_TRUE(core::view(local_root(), kGuide, {})) << c.command;
    EXPECT_EQ(call(c.command, c.args, "library").substr(0, 1) != "!", true) << c.command;
    std::lock_guard lock(core::ISSUED().mutex);
    const auto& issued = core::ISSUED().issued;
    EXPECT_EQ(issued && !issued->covers.empty(), c.covers_kept) << c.command;
    EXPECT_EQ(issued && !issued->viewer_frames.empty(), c.viewer_kept) << c.command;
  }
}

}  // namespace
}  // namespace travoline_orlumo::library::guide_edit_tests
