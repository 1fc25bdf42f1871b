#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <latch>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.hpp"
#include "base/files.hpp"
#include "base/testing/clock.hpp"
#include "base/testing/expected.hpp"
#include "recorder_core/capture/step/pipeline.hpp"
#include "recorder_core/session/store.hpp"
#include "recorder_core/session/store/internal/posix.hpp"
#include "recorder_core/session/store/internal/test_support.hpp"

namespace recorder_core::session::store {
namespace {

using base::test_files::mode_of;

using base::files::Op;
using base::testing::HoldsValue;
using ::testing::Optional;
using base::test_files::names_in;
using testing::manifest_text;
using testing::plant;
using testing::slurp;
namespace fsys = std::filesystem;
using namespace std::chrono_literals;

using Names = std::vector<std::string>;

const ManifestWrite kWritten{.written = true};
const ManifestWrite kNotWritten{};

// Holds one file call until the test lets it go, so a write can be caught under way.
class Pause {
 public:
  // Called from the hook: blocks until released.
  void hold() {
    std::unique_lock lock(mutex_);
    reached_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
  }
  void wait_reached() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return reached_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool reached_ = false;
  bool released_ = false;
};

// An Fs whose writes into one temporary file wait for the pause.
struct PausedWrites {
  PausedWrites(Pause& pause, fsys::path temp)
      : fs([&pause, temp = temp.string()](Op op, std::string_view path) {
          if (op == Op::write && path == temp) pause.hold();
          return 0;
        }),
        scoped(base::files::fs_seam().scoped(fs)) {}
  base::files::HookedFs fs;
  base::Seam<base::files::Fs>::Scoped scoped;
};

void expect_refused(const StoreError& error, StoreError::Kind kind, std::string_view why,
                    const std::string& context) {
  EXPECT_EQ(error.kind(), kind) << context;
  ASSERT_TRUE(error.cause()) << context;
  EXPECT_EQ(error.cause()->kind, CauseKind::invalid_input) << context;
  EXPECT_EQ(error.cause()->message, why) << context;
}

// Nothing written because the recording was discarded.
bool not_written(const Written& written) { return written && !*written; }


class RecordingStoreTest : public testing::StoreTest {
 protected:
  fsys::path root() const { return dir_ / "sessions.noindex"; }

  SessionStore make() {
    auto store = SessionStore::create(root());
    EXPECT_THAT(store, HoldsValue());
    return std::move(*store);
  }
};

// ---- creating and reopening

TEST_F(RecordingStoreTest, CreateGivesNewLockedPrivateFolders) {
  SessionStore first = make();
  SessionStore second = make();
  EXPECT_NE(first.folder(), second.folder());
  for (const SessionStore* store : {&first, &second}) {
    const fsys::path& folder = store->folder();
    EXPECT_EQ(store->root(), root());
    EXPECT_TRUE(same_path(folder.parent_path(), root()));
    EXPECT_TRUE(is_id(folder.filename().string())) << folder;
    EXPECT_EQ(names_in(folder), (Names{".lock", ".metadata_never_index"}));
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_EQ(flag_.flag_of(folder), std::optional<bool>(true));
    EXPECT_TRUE(store->holds_lock());
    EXPECT_TRUE(std::holds_alternative<InUse>(held_in(folder)));
  }
  fsys::path folder = first.folder();
  { SessionStore dropped = std::move(first); }
  EXPECT_TRUE(std::holds_alternative<NoManifest>(held_in(folder))) << "dropping only lets the lock go";
  EXPECT_EQ(names_in(folder), (Names{".lock", ".metadata_never_index"}));
}

TEST_F(RecordingStoreTest, CreateThatFailsRemovesTheNewFolderAndKeepsTheRoot) {
  ASSERT_TRUE(make_private(root()));
  const std::string root_text = root().string();
  base::files::HookedFs hooked(
      [&](Op op, std::string_view path) { return op == Op::chmod && path != root_text ? ENOSPC : 0; });
  auto scoped = base::files::fs_seam().scoped(hooked);
  auto store = SessionStore::create(root());
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error().kind(), StoreError::Kind::FolderNotCreated);
  EXPECT_TRUE(store.error().disk_full());
  EXPECT_TRUE(fsys::is_directory(root()));
  EXPECT_EQ(names_in(root()), Names{".metadata_never_index"}) << "no recording folder is left";
}

TEST_F(RecordingStoreTest, ReopenRefusesFoldersThatAreNotRecordingsOfTheRoot) {
  struct Case {
    fsys::path folder;
    std::string meaning;
  };
  const std::vector<Case> cases = {
      {root() / std::string(31, 'a'), "31 digits"},
      {root() / std::string(33, 'a'), "33 digits"},
      {root() / (std::string(31, 'a') + "g"), "a letter that is no hex digit"},
      {dir_ / "elsewhere" / std::string(32, 'a'), "a recording-shaped folder under another root"},
      {root() / std::string(32, 'a') / std::string(32, 'b'), "a folder one level too deep"},
      {root(), "the root itself"},
  };
  for (const Case& c : cases) {
    auto store = SessionStore::reopen(root(), c.folder);
    ASSERT_FALSE(store) << c.meaning;
    expect_refused(store.error(), StoreError::Kind::FolderNotCreated, "not a recording's folder", c.meaning);
    EXPECT_FALSE(fsys::exists(c.folder)) << c.meaning << ": nothing is created";
  }
}

TEST_F(RecordingStoreTest, ReopenOfAHeldFolderIsNoneUntilItsStoreIsDropped) {
  std::optional<SessionStore> first = make();
  fsys::path folder = first->folder();
  ASSERT_TRUE(first->write_manifest(manifest_text()));

  auto while_held = SessionStore::reopen(root(), folder);
  ASSERT_TRUE(while_held);
  EXPECT_FALSE(while_held->has_value());

  first.reset();
  auto reopened = SessionStore::reopen(root(), folder / "");
  ASSERT_TRUE(reopened && reopened->has_value());
  EXPECT_TRUE((*reopened)->holds_lock());
  EXPECT_TRUE(std::holds_alternative<InUse>(held_in(folder)));
  EXPECT_EQ(slurp(folder / "manifest.json"), manifest_text()) << "reopen leaves the manifest alone";
  EXPECT_TRUE((*reopened)->write_frame(1, "f").value().has_value());
}

// ---- frames and the manifest

TEST_F(RecordingStoreTest, WriteFrameNamesItsFileAndReplacesAnEarlierOne) {
  SessionStore store = make();
  EXPECT_THAT(store.write_frame(12, "first"), HoldsValue(Optional(store.folder() / "step-000012.webp")));
  EXPECT_EQ(slurp(store.folder() / "step-000012.webp"), "first");
  ASSERT_TRUE(store.write_frame(12, "second"));
  EXPECT_EQ(slurp(store.folder() / "step-000012.webp"), "second");
  EXPECT_EQ(mode_of(store.folder() / "step-000012.webp"), 0600u);
  EXPECT_EQ(store.write_frame(1234567, "big").value().value(), store.folder() / "step-1234567.webp");
  EXPECT_EQ(names_in(store.folder()),
            (Names{".lock", ".metadata_never_index", "step-000012.webp", "step-1234567.webp"}));
}

TEST_F(RecordingStoreTest, ManifestIsWrittenWholeAndTheFolderSynced) {
  SessionStore store = make();
  const std::string folder_text = store.folder().string();
  int folder_syncs = 0;
  base::files::HookedFs hooked([&](Op op, std::string_view path) {
    if (op == Op::fsync && path == folder_text) ++folder_syncs;
    return 0;
  });
  auto scoped = base::files::fs_seam().scoped(hooked);
  EXPECT_EQ(store.write_manifest("one"), kWritten);
  EXPECT_EQ(folder_syncs, 1);
  base::clock::VirtualClock clock;
  auto before = clock.now();
  EXPECT_EQ(store.write_manifest_before_exit("two", clock), kWritten);
  EXPECT_EQ(clock.now(), before) << "a free recording is written at once";
  EXPECT_EQ(folder_syncs, 2);
  EXPECT_EQ(slurp(store.folder() / "manifest.json"), "two");
}

TEST_F(RecordingStoreTest, FailedWritesReportTheCauseAndKeepTheOldFile) {
  struct Case {
    std::string meaning;
    std::string file;  // the file that keeps its old bytes
    Op op;
    std::string failing;  // the path whose call fails
    int error;
    std::function<std::optional<StoreError>(SessionStore&)> write;
    StoreError::Kind kind;
    CauseKind cause;
  };
  auto frame = [](SessionStore& s) -> std::optional<StoreError> {
    auto w = s.write_frame(3, "new");
    return w ? std::nullopt : std::optional(w.error());
  };
  auto manifest = [](SessionStore& s) -> std::optional<StoreError> {
    auto w = s.write_manifest("new");
    return w ? std::nullopt : std::optional(w.error());
  };
  const std::vector<Case> cases = {
      {"a full disk while the frame is renamed", "step-000003.webp", Op::rename, ".step-000003.webp.part",
       ENOSPC, frame, StoreError::Kind::ScreenshotNotSaved, CauseKind::storage_full},
      {"a full quota while the manifest is written", "manifest.json", Op::write, ".manifest.json.part",
       EDQUOT, manifest, StoreError::Kind::StepsNotSaved, CauseKind::quota_exceeded},
  };
  for (const Case& c : cases) {
    SessionStore store = make();
    ASSERT_TRUE(store.write_frame(3, "old"));
    ASSERT_TRUE(store.write_manifest("old"));
    const std::string failing = (store.folder() / c.failing).string();
    const std::string folder_text = store.folder().string();
    base::files::HookedFs hooked([&](Op op, std::string_view path) {
      std::string_view target = c.failing.empty() ? std::string_view(folder_text) : std::string_view(failing);
      return op == c.op && path == target ? c.error : 0;
    });
    auto scoped = base::files::fs_seam().scoped(hooked);
    auto error = c.write(store);
    ASSERT_TRUE(error) << c.meaning;
    EXPECT_EQ(error->kind(), c.kind) << c.meaning;
    ASSERT_TRUE(error->cause()) << c.meaning;
    EXPECT_EQ(error->cause()->kind, c.cause) << c.meaning;
    if (!c.file.empty()) {
      EXPECT_EQ(slurp(store.folder() / c.file), "old") << c.meaning;
    }
    for (const std::string& name : names_in(store.folder())) {
      EXPECT_FALSE(name.ends_with(".part")) << c.meaning << ": " << name;
    }
  }
}

TEST_F(RecordingStoreTest, AManifestInPlaceWhoseFolderIsNotSyncedSaysSoApart) {
  struct Case {
    std::string meaning;
    Op op;  // on the folder itself
    int error;
    CauseKind cause;
    bool at_exit;
  };
  const std::vector<Case> cases = {
      {"the folder cannot be opened to sync it", Op::open, EACCES, CauseKind::permission_denied, false},
      {"the folder cannot be synced", Op::fsync, EIO, CauseKind::other, false},
      {"the folder cannot be synced at exit", Op::fsync, ENOSPC, CauseKind::storage_full, true},
  };
  for (const Case& c : cases) {
    SessionStore store = make();
    ASSERT_TRUE(store.write_manifest("old"));
    const std::string folder_text = store.folder().string();
    base::files::HookedFs hooked(
        [&](Op op, std::string_view path) { return op == c.op && path == folder_text ? c.error : 0; });
    auto scoped = base::files::fs_seam().scoped(hooked);
    base::clock::VirtualClock clock;
    auto w = c.at_exit ? store.write_manifest_before_exit("new", clock) : store.write_manifest("new");
    ASSERT_TRUE(w) << c.meaning << ": the manifest was written";
    EXPECT_TRUE(w->written) << c.meaning;
    ASSERT_TRUE(w->unsynced) << c.meaning;
    EXPECT_EQ(w->unsynced->kind(), StoreError::Kind::StepsNotSaved) << c.meaning;
    EXPECT_EQ(w->unsynced->message(), "the recording's steps could not be saved") << c.meaning;
    ASSERT_TRUE(w->unsynced->cause()) << c.meaning;
    EXPECT_EQ(w->unsynced->cause()->kind, c.cause) << c.meaning;
    EXPECT_EQ(w->unsynced->disk_full(), c.cause == CauseKind::storage_full) << c.meaning;
    EXPECT_EQ(slurp(store.folder() / "manifest.json"), "new") << c.meaning;
    EXPECT_EQ(names_in(store.folder()), (Names{".lock", ".metadata_never_index", "manifest.json"}))
        << c.meaning;
  }
}

// ---- discarding

TEST_F(RecordingStoreTest, AfterDiscardNothingIsWrittenThroughTheStoreOrItsSettlers) {
  SessionStore store = make();
  fsys::path folder = store.folder();
  ASSERT_TRUE(store.write_frame(1, "base"));
  auto covering = store.write_covering(folder / "step-000001.webp", 1, "covered");
  ASSERT_TRUE(covering && *covering);
  ASSERT_TRUE(store.write_manifest(manifest_text("null")));
  Settler settler = store.settler();
  EXPECT_EQ(settler.folder(), folder);

  auto calls = capture::step::generation();
  ASSERT_TRUE(store.discard());
  EXPECT_EQ(capture::step::generation(), calls + 1);
  EXPECT_FALSE(fsys::exists(folder));
  EXPECT_TRUE(fsys::is_directory(root()));

  base::clock::VirtualClock clock;
  EXPECT_TRUE(not_written(store.write_frame(2, "late")));
  EXPECT_TRUE(not_written(store.write_covering(folder / "step-000001.webp", 2, "late")));
  EXPECT_EQ(store.write_manifest("late"), kNotWritten);
  EXPECT_EQ(store.write_manifest_before_exit("late", clock), kNotWritten);
  EXPECT_TRUE(not_written(settler.settle_covering(**covering)));
  EXPECT_TRUE(not_written(store.settler().settle_covering(**covering)));
  EXPECT_FALSE(fsys::exists(folder)) << "no write brings the folder back";
  EXPECT_TRUE(store.holds_lock()) << "the lock is kept until the store is dropped";
}

TEST_F(RecordingStoreTest, LettingGoFreesTheLockForAnotherProcessAndWritesNothingMore) {
  SessionStore store = make();
  fsys::path folder = store.folder();
  ASSERT_TRUE(store.write_frame(1, "base"));
  auto covering = store.write_covering(folder / "step-000001.webp", 1, "covered");
  ASSERT_TRUE(covering && *covering);
  ASSERT_TRUE(store.write_manifest("before"));
  Settler settler = store.settler();

  store.let_go();
  EXPECT_FALSE(store.holds_lock());
  EXPECT_FALSE(posix::is_held(folder / ".lock"));
  auto next = SessionStore::reopen(root(), folder);
  ASSERT_TRUE(next && *next) << "the next process takes the folder";

  base::clock::VirtualClock clock;
  EXPECT_TRUE(not_written(store.write_frame(1, "late")));
  EXPECT_TRUE(not_written(store.write_covering(folder / "step-000001.webp", 2, "late")));
  EXPECT_EQ(store.write_manifest("late"), kNotWritten);
  EXPECT_EQ(store.write_manifest_before_exit("late", clock), kNotWritten);
  EXPECT_TRUE(not_written(settler.settle_covering(**covering)));
  EXPECT_EQ(slurp(folder / "step-000001.webp"), "base");
  EXPECT_EQ(slurp(folder / "manifest.json"), "before");
  EXPECT_EQ(names_in(folder), (Names{".lock", ".metadata_never_index", "manifest.json",
                                     "step-000001-covered-1.webp", "step-000001.webp"}))
      << "the folder is kept";
}

TEST_F(RecordingStoreTest, DiscardWaitsForAWriteUnderWay) {
  SessionStore store = make();
  fsys::path folder = store.folder();
  const std::string temp = (folder / ".step-000001.webp.part").string();
  auto calls = capture::step::generation();
  Pause pause;
  // The discard's first step, as the write's last call finds it: not taken while it waited.
  std::atomic<std::uint64_t> discards_when_placed{0};
  base::files::HookedFs fs([&](Op op, std::string_view path) {
    if (op == Op::write && path == temp) pause.hold();
    if (op == Op::rename && path == temp) discards_when_placed = capture::step::generation();
    return 0;
  });
  auto scoped = base::files::fs_seam().scoped(fs);

  std::optional<Written> written;
  std::thread writing([&] { written = store.write_frame(1, "frame"); });
  pause.wait_reached();
  std::latch discard_started(1);
  std::optional<Deletion> discarded;
  std::thread discarding([&] {
    discard_started.count_down();
    discarded = store.discard();
  });
  discard_started.wait();
  EXPECT_TRUE(fsys::exists(temp));
  pause.release();
  writing.join();
  discarding.join();

  EXPECT_EQ(discards_when_placed.load(), calls) << "the discard did not run ahead of the write";
  ASSERT_TRUE(written);
  EXPECT_THAT(*written, HoldsValue(Optional(folder / "step-000001.webp"))) << "the write under way finished";
  ASSERT_TRUE(discarded && *discarded);
  EXPECT_EQ(capture::step::generation(), calls + 1);
  EXPECT_FALSE(fsys::exists(folder));
}

TEST_F(RecordingStoreTest, DiscardThatCannotRemoveTheFolderLeavesItMarkedForTheSweep) {
  std::optional<SessionStore> store = make();
  fsys::path folder = store->folder();
  ASSERT_TRUE(store->write_frame(1, "base"));
  ASSERT_TRUE(store->write_manifest(manifest_text("null")));
  {
    // The manifest that stays shows the mark.
    const std::string manifest = (folder / "manifest.json").string();
    base::files::HookedFs hooked(
        [&](Op op, std::string_view path) { return op == Op::unlink && path == manifest ? EBUSY : 0; });
    auto scoped = base::files::fs_seam().scoped(hooked);
    auto discarded = store->discard();
    ASSERT_FALSE(discarded);
    EXPECT_EQ(discarded.error().kind(), StoreError::Kind::ScreenshotsNotDeleted);
  }
  EXPECT_TRUE(not_written(store->write_frame(2, "late"))) << "the store is closed all the same";
  store.reset();
  EXPECT_TRUE(std::holds_alternative<Discarded>(held_in(folder)));
  EXPECT_EQ(names_in(folder), (Names{"manifest.json"}));
  EXPECT_EQ(sweep_stale(root(), std::nullopt), 1u);
  EXPECT_FALSE(fsys::exists(folder));
}

// ---- coverings

TEST_F(RecordingStoreTest, WriteCoveringTakesTheFirstNameNothingHolds) {
  SessionStore store = make();
  const fsys::path folder = store.folder();
  const fsys::path base = folder / "step-000012.webp";
  ASSERT_TRUE(store.write_frame(12, "base"));
  plant(folder / "step-000012-covered-1.webp", "one");
  plant(folder / "step-000012-covered-2.webp", "two");
  plant(dir_ / "outside", "outside");

  EXPECT_EQ(store.write_covering(base, 1, "three").value().value(), folder / "step-000012-covered-3.webp");
  EXPECT_EQ(slurp(folder / "step-000012-covered-3.webp"), "three");
  EXPECT_EQ(slurp(folder / "step-000012-covered-1.webp"), "one") << "a covering is never overwritten";

  // A link (even a dangling one) or a folder holds its name too.
  fsys::create_symlink(dir_ / "outside", folder / "step-000012-covered-4.webp");
  fsys::create_directory(folder / "step-000012-covered-5.webp");
  fsys::create_symlink(dir_ / "nothing", folder / "step-000012-covered-6.webp");
  EXPECT_EQ(store.write_covering(base, 4, "seven").value().value(), folder / "step-000012-covered-7.webp");
  EXPECT_EQ(slurp(dir_ / "outside"), "outside");

  const std::uint32_t last = std::numeric_limits<std::uint32_t>::max();
  EXPECT_EQ(store.write_covering(base, last, "last").value().value(),
            folder / "step-000012-covered-4294967295.webp");
  auto full = store.write_covering(base, last, "no room");
  ASSERT_FALSE(full);
  expect_refused(full.error(), StoreError::Kind::ScreenshotNotSaved, "not a frame of this recording",
                 "no number is left past the last");
}

TEST_F(RecordingStoreTest, WriteCoveringRefusesWhatIsNotABaseFrameOfThisRecording) {
  SessionStore store = make();
  const fsys::path folder = store.folder();
  ASSERT_TRUE(store.write_frame(12, "base"));
  fsys::create_directories(dir_ / "other");
  struct Case {
    fsys::path frame;
    std::uint32_t m0;
    std::string meaning;
  };
  const std::vector<Case> cases = {
      {folder / "step-000012.webp", 0, "covering number 0"},
      {folder / "step-000012-covered-1.webp", 1, "a covering as the frame"},
      {dir_ / "other" / "step-000012.webp", 1, "a frame of another folder"},
      {folder / "manifest.json", 1, "the manifest"},
      {folder, 1, "the folder itself"},
  };
  for (const Case& c : cases) {
    auto written = store.write_covering(c.frame, c.m0, "bytes");
    ASSERT_FALSE(written) << c.meaning;
    expect_refused(written.error(), StoreError::Kind::ScreenshotNotSaved, "not a frame of this recording",
                   c.meaning);
  }
  EXPECT_EQ(names_in(folder), (Names{".lock", ".metadata_never_index", "step-000012.webp"}));
  EXPECT_EQ(names_in(dir_ / "other"), Names{});
}

TEST_F(RecordingStoreTest, SettlingCopiesTheCoveringOverItsBaseAndKeepsIt) {
  SessionStore store = make();
  const fsys::path folder = store.folder();
  ASSERT_TRUE(store.write_frame(12, "base"));
  fsys::path covering = store.write_covering(folder / "step-000012.webp", 3, "covered").value().value();
  Settler settler = store.settler();

  EXPECT_EQ(settler.settle_covering(covering).value().value(), folder / "step-000012.webp");
  EXPECT_EQ(slurp(folder / "step-000012.webp"), "covered");
  EXPECT_EQ(slurp(covering), "covered");

  // A settler outlives its store.
  plant(folder / "step-000012-covered-4.webp", "again");
  { SessionStore dropped = std::move(store); }
  EXPECT_EQ(settler.settle_covering(folder / "step-000012-covered-4.webp").value().value(),
            folder / "step-000012.webp");
  EXPECT_EQ(slurp(folder / "step-000012.webp"), "again");
}

TEST_F(RecordingStoreTest, SettlingRefusesWhatIsNotACoveringFileHere) {
  SessionStore store = make();
  const fsys::path folder = store.folder();
  ASSERT_TRUE(store.write_frame(12, "base"));
  fsys::create_directories(dir_ / "other");
  plant(dir_ / "other" / "step-000012-covered-1.webp", "elsewhere");
  plant(dir_ / "outside", "outside");
  fsys::create_symlink(dir_ / "outside", folder / "step-000012-covered-2.webp");
  fsys::create_directory(folder / "step-000012-covered-3.webp");
  Settler settler = store.settler();

  struct Case {
    fsys::path covering;
    std::string meaning;
  };
  const std::vector<Case> refused = {
      {folder / "step-000012.webp", "a base frame"},
      {dir_ / "other" / "step-000012-covered-1.webp", "a covering of another folder"},
      {folder / "manifest.json", "the manifest"},
      {folder / "step-000012-covered-2.webp", "a link at a covering's name"},
      {folder / "step-000012-covered-3.webp", "a folder at a covering's name"},
  };
  for (const Case& c : refused) {
    auto settled = settler.settle_covering(c.covering);
    ASSERT_FALSE(settled) << c.meaning;
    expect_refused(settled.error(), StoreError::Kind::ScreenshotNotSaved,
                   "not a covered frame of this recording", c.meaning);
  }
  auto missing = settler.settle_covering(folder / "step-000012-covered-9.webp");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), StoreError::Kind::ScreenshotNotSaved);
  EXPECT_EQ(missing.error().cause()->kind, CauseKind::not_found);
  EXPECT_EQ(slurp(folder / "step-000012.webp"), "base");
}

// ---- families

class FamilyTest : public RecordingStoreTest {
 protected:
  void SetUp() override {
    RecordingStoreTest::SetUp();
    store_ = make();
    folder_ = store_->folder();
    for (std::string name : {"step-000012.webp", "step-000012-covered-1.webp", "step-000012-covered-2.webp",
                             "step-000012-covered-3.webp", "step-000013.webp", "step-000013-covered-1.webp",
                             "step-0000012-covered-1.webp"}) {
      plant(folder_ / name, name);
    }
  }
  Names frames() const {
    Names out;
    for (const std::string& name : names_in(folder_)) {
      if (names_a_frame(name)) out.push_back(name);
    }
    return out;
  }

  std::optional<SessionStore> store_;
  fsys::path folder_;
};

TEST_F(FamilyTest, RemoveFrameDeletesTheWholeFamilyAndSucceedsAgain) {
  ASSERT_TRUE(remove_frame(folder_, folder_ / "step-000012-covered-2.webp"));
  EXPECT_EQ(frames(),
            (Names{"step-0000012-covered-1.webp", "step-000013-covered-1.webp", "step-000013.webp"}));
  EXPECT_TRUE(remove_frame(folder_, folder_ / "step-000012-covered-2.webp")) << "a family already gone";
  ASSERT_TRUE(remove_frame(folder_, folder_ / "step-000013.webp"));
  EXPECT_EQ(frames(), (Names{"step-0000012-covered-1.webp"})) << "other digits are another family";
}

TEST_F(FamilyTest, RemoveCoveringsKeepsTheBase) {
  ASSERT_TRUE(remove_coverings(folder_, folder_ / "step-000012.webp"));
  EXPECT_EQ(frames(), (Names{"step-0000012-covered-1.webp", "step-000012.webp", "step-000013-covered-1.webp",
                             "step-000013.webp"}));
  ASSERT_TRUE(remove_covering(folder_, folder_ / "step-000013-covered-1.webp"));
  EXPECT_EQ(frames(), (Names{"step-0000012-covered-1.webp", "step-000012.webp", "step-000013.webp"}));
}

TEST_F(FamilyTest, DeletionsRefuseWhatIsNotAFrameOfThisFolder) {
  fsys::create_directories(dir_ / "other");
  struct Case {
    std::function<Deletion()> remove;
    std::string why;
    std::string meaning;
  };
  const std::string not_frame = "not a frame of this recording";
  const std::string not_covering = "not a covered frame of this recording";
  const std::vector<Case> cases = {
      {[&] { return remove_coverings(folder_, folder_ / "step-000012-covered-1.webp"); }, not_frame,
       "the coverings of a covering"},
      {[&] { return remove_coverings(folder_, dir_ / "other" / "step-000012.webp"); }, not_frame,
       "the coverings of a frame elsewhere"},
      {[&] { return remove_covering(folder_, folder_ / "step-000012.webp"); }, not_covering,
       "a base frame as one covering"},
      {[&] { return remove_covering(folder_, dir_ / "other" / "step-000012-covered-1.webp"); }, not_covering,
       "a covering elsewhere"},
      {[&] { return remove_frame(folder_, folder_ / "manifest.json"); }, not_frame,
       "the manifest as a frame"},
      {[&] { return remove_frame(folder_, dir_ / "other" / "step-000012.webp"); }, not_frame,
       "a frame elsewhere"},
  };
  for (const Case& c : cases) {
    auto removed = c.remove();
    ASSERT_FALSE(removed) << c.meaning;
    expect_refused(removed.error(), StoreError::Kind::StepScreenshotNotDeleted, c.why, c.meaning);
  }
  EXPECT_EQ(frames().size(), 7u) << "nothing deleted";
}

TEST_F(FamilyTest, AFailedDeletionIsTheResult) {
  const std::string stuck = (folder_ / "step-000012-covered-1.webp").string();
  base::files::HookedFs hooked(
      [&](Op op, std::string_view path) { return op == Op::unlink && path == stuck ? EIO : 0; });
  auto scoped = base::files::fs_seam().scoped(hooked);
  auto removed = remove_frame(folder_, folder_ / "step-000012.webp");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().kind(), StoreError::Kind::StepScreenshotNotDeleted);
  EXPECT_TRUE(fsys::exists(folder_ / "step-000012.webp")) << "the base goes last";
}

TEST_F(FamilyTest, CoveringsLeft) {
  auto names = [](const std::vector<Path>& paths) {
    Names out;
    for (const Path& p : paths) out.push_back(p.filename());
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(
      names(coverings_left(folder_, folder_ / "step-000012.webp", std::nullopt).value()),
      (Names{"step-000012-covered-1.webp", "step-000012-covered-2.webp", "step-000012-covered-3.webp"}));
  EXPECT_EQ(
      names(coverings_left(folder_, folder_ / "step-000012.webp", folder_ / "step-000012-covered-2.webp")
                .value()),
      (Names{"step-000012-covered-1.webp", "step-000012-covered-3.webp"}));
  EXPECT_EQ(coverings_left(folder_, std::nullopt, std::nullopt).value(), std::vector<Path>());
  EXPECT_EQ(coverings_left(dir_ / "missing", folder_ / "step-000012.webp", std::nullopt).value(),
            std::vector<Path>());
  const std::string folder_text = folder_.string();
  base::files::HookedFs hooked(
      [&](Op op, std::string_view path) { return op == Op::list && path == folder_text ? EIO : 0; });
  auto scoped = base::files::fs_seam().scoped(hooked);
  EXPECT_EQ(coverings_left(folder_, folder_ / "step-000012.webp", std::nullopt).error().kind(),
            StoreError::Kind::StepScreenshotNotDeleted);
}

// ---- looking at the folder

TEST_F(RecordingStoreTest, TidyDeletesLeftoversAndUnneededFramesOnly) {
  SessionStore store = make();
  const fsys::path folder = store.folder();
  ASSERT_TRUE(store.write_manifest(manifest_text()));
  for (std::string name : {"step-000003.webp", "step-000003-covered-1.webp", "step-000003-covered-2.webp",
                           "step-000004.webp", ".manifest.json.part", "notes.txt"}) {
    plant(folder / name, name);
  }
  fsys::create_directory(folder / "step-000005.webp");
  plant(dir_ / "outside", "outside");
  fsys::create_symlink(dir_ / "outside", folder / "step-000006.webp");
  fsys::create_symlink(dir_ / "outside", folder / ".step-000007.webp.part");

  EXPECT_EQ(store.tidy({"step-000003-covered-1.webp"}), 3u);
  EXPECT_EQ(names_in(folder), (Names{".lock", ".metadata_never_index", ".step-000007.webp.part",
                                     "manifest.json", "notes.txt", "step-000003-covered-1.webp",
                                     "step-000003.webp", "step-000005.webp", "step-000006.webp"}));
  EXPECT_EQ(slurp(dir_ / "outside"), "outside");
  EXPECT_EQ(store.tidy({"step-000003-covered-1.webp"}), 0u);
}

TEST_F(RecordingStoreTest, FramesAreRegularFilesOnly) {
  SessionStore store = make();
  const fsys::path folder = store.folder();
  ASSERT_TRUE(store.write_frame(1, "12345"));
  ASSERT_TRUE(store.write_covering(folder / "step-000001.webp", 1, "123"));
  ASSERT_TRUE(store.write_manifest("a manifest of some length"));
  plant(dir_ / "outside", "a file outside the recording");
  fsys::create_symlink(dir_ / "outside", folder / "step-000002.webp");
  fsys::create_directory(folder / "step-000003.webp");

  EXPECT_EQ(store.frame_bytes(), 8u) << "the base and its covering, not the manifest or the link";
  struct Case {
    std::string name;
    bool frame;
    std::string meaning;
  };
  const std::vector<Case> cases = {
      {"step-000001.webp", true, "a base frame"},
      {"step-000001-covered-1.webp", true, "a covering"},
      {"step-000002.webp", false, "a link to a file"},
      {"step-000003.webp", false, "a folder"},
      {"step-000009.webp", false, "a missing frame"},
      {"manifest.json", false, "a file that is no frame"},
      {"../" + folder.filename().string() + "/step-000001.webp", false, "a name with a separator"},
  };
  for (const Case& c : cases) EXPECT_EQ(store.has_frame(c.name), c.frame) << c.meaning;

  SessionStore other = make();
  fsys::remove_all(other.folder());
  EXPECT_EQ(other.frame_bytes(), 0u);
  EXPECT_EQ(other.tidy({}), 0u);
}

// ---- the exit's last write

using base::clock::SleepThroughClock;

class ExitWriteTest : public RecordingStoreTest {
 protected:
  void SetUp() override {
    RecordingStoreTest::SetUp();
    store_ = make();
    ASSERT_TRUE(store_->write_frame(12, "base"));
    ASSERT_TRUE(store_->write_manifest("previous"));
    covering_ = store_->write_covering(store_->folder() / "step-000012.webp", 1, "covered").value().value();
  }

  // A settle of the covering, paused while it writes the base frame, so it holds the flag.
  void start_settle() {
    paused_.emplace(pause_, store_->folder() / ".step-000012.webp.part");
    settling_ =
        std::thread([this, settler = store_->settler()] { settled_ = settler.settle_covering(covering_); });
    pause_.wait_reached();
  }
  void finish_settle() {
    pause_.release();
    if (settling_.joinable()) settling_.join();
  }
  void TearDown() override {
    finish_settle();
    RecordingStoreTest::TearDown();
  }

  std::optional<SessionStore> store_;
  fsys::path covering_;
  SleepThroughClock clock_;
  Pause pause_;
  std::optional<PausedWrites> paused_;
  std::thread settling_;
  std::optional<Written> settled_;
};

TEST_F(ExitWriteTest, GivesUpAfterASecondWhileASettleHoldsTheRecording) {
  start_settle();
  const auto start = clock_.now();

  auto last = store_->write_manifest_before_exit("at exit", clock_);
  ASSERT_FALSE(last);
  EXPECT_EQ(last.error().kind(), StoreError::Kind::StepsNotSaved);
  ASSERT_TRUE(last.error().cause());
  EXPECT_EQ(last.error().cause()->kind, CauseKind::timed_out);
  EXPECT_EQ(code(CauseKind::timed_out), "timedOut");
  EXPECT_EQ(clock_.now() - start, 1s);
  EXPECT_EQ(clock_.sleeps(), 50) << "slices of 20 ms";
  EXPECT_EQ(slurp(store_->folder() / "manifest.json"), "previous");

  finish_settle();
  ASSERT_TRUE(settled_);
  EXPECT_THAT(*settled_, HoldsValue(Optional(store_->folder() / "step-000012.webp"))) << "the settle itself goes on";
  EXPECT_EQ(slurp(store_->folder() / "step-000012.webp"), "covered");
}

TEST_F(ExitWriteTest, WaitsOnlyForWhatIsLeftOfTheExit) {
  start_settle();
  const auto start = clock_.now();

  auto last = store_->write_manifest_before_exit("at exit", clock_, 300ms);
  ASSERT_FALSE(last);
  ASSERT_TRUE(last.error().cause());
  EXPECT_EQ(last.error().cause()->kind, CauseKind::timed_out);
  EXPECT_EQ(clock_.now() - start, 300ms);
  EXPECT_EQ(slurp(store_->folder() / "manifest.json"), "previous");
}

TEST_F(ExitWriteTest, GoesAheadOnceTheSettleLetsGo) {
  start_settle();
  const auto start = clock_.now();
  clock_.on_sleep = [&](int sleeps) {
    if (sleeps == 5) finish_settle();
  };

  EXPECT_EQ(store_->write_manifest_before_exit("at exit", clock_), kWritten);
  EXPECT_EQ(clock_.now() - start, 100ms);
  EXPECT_EQ(slurp(store_->folder() / "manifest.json"), "at exit");
}

}  // namespace
}  // namespace recorder_core::session::store
