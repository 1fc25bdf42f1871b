#include "recorder_core/session/recording/library.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "recorder_core/session/manifest/reading.hpp"
#include "recorder_core/session/recording/internal/test_fixture.hpp"
#include "recorder_core/session/recording/persist.hpp"
#include "recorder_core/session/store/holds.hpp"
#include "recorder_core/session/store/internal/posix.hpp"
#include "recorder_core/session/testing/guides.hpp"
#include "recorder_core/session/testing/recordings.hpp"

namespace recorder_core::session::recording {
namespace {

namespace fsys = std::filesystem;
using base::files::Op;
using session::testing::file_guide;
using session::testing::Guide;
using testing::SessionTest;

constexpr std::string_view kA = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
constexpr std::string_view kB = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";

class LibraryFiling : public SessionTest {
 protected:
  fsys::path library() const { return dir_ / "library.noindex"; }
  fsys::path stopped(std::vector<std::string> titles = {"Click Orders", "Click Save"}) {
    auto folder = session::testing::stopped_recording(app(), titles);
    EXPECT_TRUE(folder);
    clear_events();
    return folder.value_or(fsys::path());
  }
  std::vector<std::string> state_phases() const {
    std::vector<std::string> out;
    for (const auto& e : events_named("session://state")) out.push_back(e.payload["state"]["phase"]);
    return out;
  }
  static std::optional<manifest::Manifest> manifest_in(const fsys::path& folder) {
    auto loaded = manifest::parse(base::test_files::slurp(folder / "manifest.json"));
    if (!loaded) return std::nullopt;
    return loaded->manifest;
  }
};

TEST_F(LibraryFiling, SavingFilesTheDraftUnderItsIdAndLeavesTheSessionIdle) {
  const fsys::path folder = stopped();
  DROPPED_CLICKS = 3;
  IGNORED_CLICKS = 2;
  auto id = save_to_library(app(), library());
  ASSERT_TRUE(id) << code(id.error());
  EXPECT_EQ(*id, folder.filename().string());
  EXPECT_FALSE(fsys::exists(folder));
  auto filed = manifest_in(library() / *id);
  ASSERT_TRUE(filed);
  ASSERT_EQ(filed->steps.size(), 2u);
  for (const auto& step : filed->steps) EXPECT_TRUE(fsys::is_regular_file(library() / *id / step.frame.file));

  EXPECT_EQ(state_phases(), std::vector<std::string>{"idle"});
  EXPECT_EQ(PHASE.load(), Phase::idle);
  EXPECT_EQ(DROPPED_CLICKS.load() + IGNORED_CLICKS.load() + RECORDED_BYTES.load(), 0u);
  {
    auto r = RECORDING.lock();
    EXPECT_FALSE(r->store || r->draft || r->copy);
    EXPECT_TRUE(r->session.steps.empty());
  }
  EXPECT_FALSE(store::posix::is_held(library() / *id / ".lock")) << "the folder's lock went with its store";

  auto again = save_to_library(app(), library());
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), LibraryError::nothingToSave);
}

TEST_F(LibraryFiling, AFilingThatFailsOpensTheFolderAgainAndKeepsTheDraft) {
  const fsys::path folder = stopped();
  base::files::HookedFs failing([&](Op op, std::string_view path) {
    return op == Op::rename && path == folder.native() ? EIO : 0;
  });
  {
    auto scoped = base::files::fs_seam().scoped(failing);
    auto id = save_to_library(app(), library());
    ASSERT_FALSE(id);
    EXPECT_EQ(id.error(), LibraryError::notSaved);
  }
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(store::guides_in(library()).empty());
  {
    auto r = RECORDING.lock();
    ASSERT_TRUE(r->store);
    EXPECT_EQ(r->store->folder(), folder);
    EXPECT_TRUE(r->store->holds_lock());
    ASSERT_TRUE(r->draft);
    EXPECT_EQ(r->draft->steps.size(), 2u);
    EXPECT_EQ(r->session.phase, Phase::stopped);
  }
  EXPECT_TRUE(save_to_library(app(), library())) << "the store opened again files as the first did";
}

TEST_F(LibraryFiling, AddingPutsTheStepsBehindTheGuidesAndDiscardsTheRecording) {
  file_guide(library(), {.id = std::string(kA)});
  const fsys::path folder = stopped({"Click Export"});
  ASSERT_TRUE(add_to_library_guide(app(), library(), kA));
  EXPECT_FALSE(fsys::exists(folder));
  auto guide = manifest_in(library() / kA);
  ASSERT_TRUE(guide);
  ASSERT_EQ(guide->steps.size(), 3u);
  EXPECT_EQ(guide->steps[2].title, "Click Export");
  EXPECT_TRUE(fsys::is_regular_file(library() / kA / guide->steps[2].frame.file));
  EXPECT_EQ(state_phases(), std::vector<std::string>{"idle"});
  EXPECT_FALSE(RECORDING.lock()->draft);
}

TEST_F(LibraryFiling, AddingRefusesAGuideItCannotTakeAndKeepsTheDraft) {
  struct Case {
    const char* why;
    std::string id;
    std::function<void()> arrange;
    LibraryError refused;
  };
  const std::string plain(kA);
  const std::vector<Case> cases = {
      {"not an id", "../" + std::string(29, 'a'), [] {}, LibraryError::noSuchGuide},
      {"no such guide", std::string(kB), [] {}, LibraryError::noSuchGuide},
      {"a manifest that does not read",
       plain,
       [&] { base::test_files::plant(library() / kA / "manifest.json", "{"); },
       LibraryError::noSuchGuide},
      {"a guide folder that is a link",
       std::string(kB),
       [&] { fsys::create_directory_symlink(library() / kA, library() / kB); },
       LibraryError::noSuchGuide},
      {"a link where the new frame goes",
       plain,
       [&] { fsys::create_symlink(dir_ / "elsewhere.webp", library() / kA / "step-000004.webp"); },
       LibraryError::notSaved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    reset_for_tests();
    fsys::remove_all(library());
    fsys::remove_all(root());
    file_guide(library(), {.id = plain});
    c.arrange();
    const std::string guide_bytes = base::test_files::slurp(library() / kA / "manifest.json");
    const fsys::path folder = stopped({"Click Export"});
    auto added = add_to_library_guide(app(), library(), c.id);
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error(), c.refused);
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(base::test_files::slurp(library() / kA / "manifest.json"), guide_bytes);
    EXPECT_FALSE(fsys::exists(dir_ / "elsewhere.webp"));
    auto r = RECORDING.lock();
    ASSERT_TRUE(r->draft && r->store);
    EXPECT_EQ(r->store->folder(), folder);
    EXPECT_EQ(r->draft->steps.size(), 1u);
  }
}

TEST_F(LibraryFiling, TheCopyIsMadeWhileTheSessionCanBeRead) {
  file_guide(library(), {.id = std::string(kA)});
  std::atomic<int> tried{0};
  std::atomic<bool> recording_free{false};
  std::atomic<bool> turn_free{true};
  base::files::HookedFs watching([&](Op op, std::string_view path) {
    if (op == Op::open && path.starts_with((root() / kA).native()) && tried.fetch_add(1) == 0) {
      std::thread reader([&] {
        recording_free = RECORDING.try_lock().has_value();
        turn_free = TURN.try_lock();
        if (turn_free) TURN.unlock();
      });
      reader.join();
    }
    return 0;
  });
  {
    auto scoped = base::files::fs_seam().scoped(watching);
    ASSERT_TRUE(open_from_library(app(), library(), kA));
  }
  EXPECT_GT(tried.load(), 0);
  EXPECT_TRUE(recording_free.load()) << "snapshot readers never wait on the copy";
  EXPECT_FALSE(turn_free.load()) << "the open holds its turn throughout";
  EXPECT_EQ(RECORDING.lock()->copy, std::string(kA));
}

TEST_F(LibraryFiling, OnlyAnUnchangedCopyIsLetGo) {
  struct Case {
    const char* why;
    std::function<void()> arrange;
    bool let_go;
  };
  const std::vector<Case> cases = {
      {"an unchanged copy", [] {}, true},
      {"a changed copy", [&] { ASSERT_TRUE(name_for_upload(app(), "Renamed")); }, false},
      {"a recording of the guide's name without a claim", [] { RECORDING.lock()->copy.reset(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    reset_for_tests();
    fsys::remove_all(root());
    file_guide(library(), {.id = std::string(kA)});
    ASSERT_TRUE(open_from_library(app(), library(), kA));
    c.arrange();
    clear_events();
    let_go_of_unchanged_copy(app());
    EXPECT_EQ(fsys::exists(root() / kA), !c.let_go);
    EXPECT_EQ(PHASE.load(), c.let_go ? Phase::idle : Phase::stopped);
    EXPECT_EQ(state_phases(), c.let_go ? std::vector<std::string>{"idle"} : std::vector<std::string>{});
    EXPECT_TRUE(fsys::exists(library() / kA / "manifest.json")) << "the guide stays";
  }
  reset_for_tests();
  clear_events();
  let_go_of_unchanged_copy(app());
  EXPECT_TRUE(events().empty()) << "idle: nothing to let go";
}

}  // namespace
}  // namespace recorder_core::session::recording
