#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "base/clock.hpp"
#include "base/files.hpp"
#include "base/testing/expected.hpp"
#include "recorder_core/session/manifest.hpp"
#include "recorder_core/session/manifest/internal/test_fixture.hpp"
#include "recorder_core/session/store.hpp"
#include "recorder_core/session/store/internal/test_support.hpp"

namespace recorder_core::session::store {
namespace {

using base::test_files::mode_of;

using base::files::Op;
using base::testing::HoldsValue;
using base::test_files::names_in;
using testing::manifest_text;
using testing::plant;
using testing::slurp;
namespace fsys = std::filesystem;
namespace guide_text = manifest::testing;

constexpr std::int64_t kNow = 1'700'000'000'000;
constexpr std::int64_t kMinute = 60'000;


// Sets the entry's own modification time (a link's, not its target's).
void set_mtime(const fsys::path& path, std::int64_t ms) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = ms / 1000;
  times[0].tv_nsec = times[1].tv_nsec = (ms % 1000) * 1'000'000;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

bool exists_at(const fsys::path& path) { return fsys::exists(fsys::symlink_status(path)); }

// The names in a folder that start with ".incoming-".
std::vector<std::string> staging_in(const fsys::path& root) {
  std::vector<std::string> out;
  for (const auto& name : names_in(root)) {
    if (name.starts_with(".incoming-")) out.push_back(name);
  }
  return out;
}

// The regular files of a folder by name, without the markers every folder of the store may
// carry; none when no folder is there.
using Contents = std::map<std::string, std::string>;
std::optional<Contents> contents(const fsys::path& folder) {
  if (!fsys::is_directory(fsys::symlink_status(folder))) return std::nullopt;
  Contents out;
  for (const auto& name : names_in(folder)) {
    if (name == ".metadata_never_index" || name == ".lock") continue;
    if (fsys::is_regular_file(fsys::symlink_status(folder / name))) out[name] = slurp(folder / name);
  }
  return out;
}

// A sparse file of the given size, so a bound can be tested without writing it.
void sized(const fsys::path& path, std::uint64_t size) { base::test_files::plant_sparse(path, static_cast<off_t>(size)); }

bool can_exchange(const fsys::path& dir) {
  fsys::create_directories(dir / "x");
  fsys::create_directories(dir / "y");
  bool can = base::files::fs()->exchange((dir / "x").c_str(), (dir / "y").c_str()) == 0;
  fsys::remove_all(dir / "x");
  fsys::remove_all(dir / "y");
  return can;
}

manifest::Loaded loaded_from(const fsys::path& file) {
  auto loaded = manifest::parse(slurp(file));
  EXPECT_TRUE(loaded) << file;
  return loaded ? std::move(*loaded) : manifest::Loaded{};
}

class FilingTest : public testing::StoreTest {
 protected:
  void TearDown() override {
    EXPECT_EQ(guide_locks_in_use(), 0u) << "every guide's mutex is let go";
    reset_guide_locks();
    testing::StoreTest::TearDown();
  }

  fsys::path library() { return dir_ / "library.noindex"; }
  fsys::path sessions() { return dir_ / "sessions.noindex"; }

  static fsys::path folder_with(const fsys::path& folder, std::string_view manifest, const Frames& frames) {
    fsys::create_directories(folder);
    plant(folder / "manifest.json", manifest);
    for (const auto& [name, bytes] : frames) plant(folder / name, bytes);
    return folder;
  }
  fsys::path guide(const fsys::path& root, const std::string& id, std::string_view manifest,
                   const Frames& frames = {}) {
    return folder_with(root / id, manifest, frames);
  }
  // A recording folder as the recording store leaves it: private, with a lock file.
  fsys::path recording(const fsys::path& root, const std::string& id, std::string_view manifest,
                       const Frames& frames = {}) {
    EXPECT_TRUE(make_private(root / id));
    plant(root / id / ".lock", "");
    return folder_with(root / id, manifest, frames);
  }

  base::clock::VirtualClock clock_{kNow};
  const std::string a_ = std::string(32, 'a');
  const std::string b_ = std::string(32, 'b');
};

// ---- filing a stopped recording

TEST_F(FilingTest, FilingARecordingMovesItsFolderKeptInBackups) {
  fsys::path rec = recording(sessions(), a_, manifest_text(), {{"step-000001.webp", "w1"}});
  ASSERT_EQ(flag_.flag_of(rec), true) << "a recording is kept out of backups";

  auto id = file_in_library(sessions(), rec, library(), clock_);
  EXPECT_THAT(id, HoldsValue(a_));
  fsys::path filed = library() / a_;
  EXPECT_FALSE(exists_at(rec));
  EXPECT_EQ(mode_of(filed), 0700u);
  EXPECT_EQ(flag_.flag_of(filed), false) << "a guide is kept in backups";
  EXPECT_EQ(names_in(filed), (std::vector<std::string>{".lock", ".metadata_never_index", "manifest.json",
                                                       "step-000001.webp"}));
  EXPECT_EQ(slurp(filed / "step-000001.webp"), "w1");
}

TEST_F(FilingTest, FilingARecordingReplacesTheGuideOfItsId) {
  guide(library(), a_, "old guide", {{"step-000009.webp", "old"}});
  fsys::path rec = recording(sessions(), a_, manifest_text(), {{"step-000001.webp", "new"}});

  ASSERT_EQ(file_in_library(sessions(), rec, library(), clock_), a_);
  EXPECT_EQ(slurp(library() / a_ / "manifest.json"), manifest_text());
  EXPECT_FALSE(exists_at(library() / a_ / "step-000009.webp"));
  EXPECT_TRUE(staging_in(library()).empty());
}

TEST_F(FilingTest, FilingOntoAnotherVolumeCopiesManifestAndFrames) {
  struct Case {
    const char* meaning;
    bool guide_before;   // a guide of the recording's id is set aside and goes
    bool guide_appears;  // another process files a guide of that id during the move
  };
  const std::vector<Case> cases = {
      {"no guide of that id", false, false},
      {"a guide of that id is replaced", true, false},
      {"a guide of that id appears meanwhile: filed under a new id", false, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    fsys::path base = dir_ / std::to_string(n++);
    fsys::path lib = base / "library.noindex";
    if (c.guide_before) {
      guide(lib, a_, "old guide", {{"step-000009.webp", "old"}});
      set_mtime(lib / a_, kNow - 120 * kMinute);
    }
    fsys::create_directories(base);
    plant(base / "outside.webp", "outside");
    fsys::path rec = recording(base / "sessions.noindex", a_, manifest_text(),
                               {{"step-000001.webp", "w1"},
                                {"step-000001-covered-1.webp", "c1"},
                                {".manifest.json.part", "torn"},
                                {"notes.txt", "n"}});
    fsys::create_symlink(base / "outside.webp", rec / "step-000002.webp");

    base::files::HookedFs hooked([&](Op op, std::string_view path) {
      if (op != Op::rename || path != rec.native()) return 0;
      if (c.guide_appears) folder_with(lib / a_, "theirs", {});
      return EXDEV;
    });
    auto scoped = base::files::fs_seam().scoped(hooked);
    auto id = file_in_library(base / "sessions.noindex", rec, lib, clock_);
    ASSERT_THAT(id, HoldsValue()) << c.meaning;
    if (c.guide_appears) {
      EXPECT_NE(*id, a_) << c.meaning;
      EXPECT_TRUE(is_id(*id)) << c.meaning;
      EXPECT_EQ(slurp(lib / a_ / "manifest.json"), "theirs") << c.meaning;
    } else {
      EXPECT_EQ(*id, a_) << c.meaning;
    }
    EXPECT_EQ(names_in(lib / *id),
              (std::vector<std::string>{".metadata_never_index", "manifest.json",
                                        "step-000001-covered-1.webp", "step-000001.webp"}))
        << c.meaning << ": only the manifest and the frames, no link";
    EXPECT_EQ(slurp(lib / *id / "manifest.json"), manifest_text()) << c.meaning;
    EXPECT_EQ(mode_of(lib / *id), 0700u) << c.meaning;
    EXPECT_FALSE(exists_at(rec)) << c.meaning << ": the recording goes once filed";
    EXPECT_EQ(slurp(base / "outside.webp"), "outside") << c.meaning;
    EXPECT_TRUE(staging_in(lib).empty()) << c.meaning;
  }
}

TEST_F(FilingTest, AFailedFilingPutsBackTheRecordingAndTheGuideSetAside) {
  enum class Fault { kept_after_move, rename_refused, copy_not_filed };
  struct Case {
    const char* meaning;
    Fault fault;
    StoreError::Kind kind;
  };
  const std::vector<Case> cases = {
      {"the moved folder cannot be made a kept one", Fault::kept_after_move,
       StoreError::Kind::FolderNotCreated},
      {"the move is refused", Fault::rename_refused, StoreError::Kind::ScreenshotNotSaved},
      {"onto another volume the copy cannot be filed", Fault::copy_not_filed,
       StoreError::Kind::StepsNotSaved},
  };
  int n = 0;
  for (const Case& c : cases) {
    fsys::path base = dir_ / std::to_string(n++);
    fsys::path lib = base / "library.noindex";
    fsys::path target = lib / a_;
    // The guide set aside is older than a staging leftover may be, yet no sweep takes it.
    guide(lib, a_, "old guide", {{"step-000009.webp", "old"}});
    set_mtime(target, kNow - 120 * kMinute);
    fsys::path rec = recording(base / "sessions.noindex", a_, manifest_text(), {{"step-000001.webp", "w1"}});

    base::files::HookedFs hooked([&](Op op, std::string_view path) {
      switch (c.fault) {
        case Fault::kept_after_move:
          return op == Op::chmod && path == target.native() ? EIO : 0;
        case Fault::rename_refused:
          return op == Op::rename && path == rec.native() ? EACCES : 0;
        case Fault::copy_not_filed:
          if (op == Op::rename && path == rec.native()) return EXDEV;
          return op == Op::open && path.find("/.incoming-") != std::string_view::npos &&
                         path.ends_with("/.manifest.json.part")
                     ? ENOSPC
                     : 0;
      }
      return 0;
    });
    auto scoped = base::files::fs_seam().scoped(hooked);
    auto id = file_in_library(base / "sessions.noindex", rec, lib, clock_);
    ASSERT_FALSE(id) << c.meaning;
    EXPECT_EQ(id.error().kind(), c.kind) << c.meaning;
    EXPECT_EQ(names_in(rec), (std::vector<std::string>{".lock", ".metadata_never_index", "manifest.json",
                                                       "step-000001.webp"}))
        << c.meaning;
    EXPECT_EQ(slurp(target / "manifest.json"), "old guide") << c.meaning;
    EXPECT_EQ(slurp(target / "step-000009.webp"), "old") << c.meaning;
    EXPECT_EQ(names_in(lib), (std::vector<std::string>{".metadata_never_index", a_})) << c.meaning;
  }
}

// Only "no such file" means a guide's place is free: a place that cannot be looked at fails the
// filing, and never turns a replacement into a second guide under a new id.
TEST_F(FilingTest, APlaceThatCannotBeLookedAtFailsTheFiling) {
  enum class Filing { recording_elsewhere, replacing, not_replacing };
  struct Case {
    const char* meaning;
    Filing filing;
  };
  const std::vector<Case> cases = {
      {"a recording filed onto another volume", Filing::recording_elsewhere},
      {"a guide filed in its place", Filing::replacing},
      {"a guide filed beside one of its id", Filing::not_replacing},
  };
  int n = 0;
  for (const Case& c : cases) {
    fsys::path base = dir_ / std::to_string(n++);
    fsys::path lib = base / "library.noindex";
    fsys::path target = guide(lib, a_, "old guide", {{"step-000009.webp", "old"}});
    fsys::path rec = recording(base / "sessions.noindex", a_, manifest_text(), {{"step-000001.webp", "w1"}});
    int looks = 0;
    base::files::HookedFs hooked([&](Op op, std::string_view path) {
      if (op == Op::rename && path == rec.native()) return EXDEV;
      // The first look at the guide's place fails; later ones see it.
      return op == Op::lstat && path == target.native() && looks++ == 0 ? EIO : 0;
    });
    std::expected<std::string, StoreError> filed;
    {
      auto scoped = base::files::fs_seam().scoped(hooked);
      if (c.filing == Filing::recording_elsewhere)
        filed = file_in_library(base / "sessions.noindex", rec, lib, clock_);
      else
        filed = file_staged(lib, {{"step-000001.webp", "new"}}, "new guide",
                            WantedId{a_, c.filing == Filing::replacing}, clock_);
    }
    ASSERT_FALSE(filed) << c.meaning << ": filed as " << *filed;
    EXPECT_EQ(filed.error().kind(), StoreError::Kind::ScreenshotNotSaved) << c.meaning;
    EXPECT_EQ(filed.error().cause(), Cause::of_errno(EIO)) << c.meaning;
    EXPECT_EQ(names_in(lib), (std::vector<std::string>{".metadata_never_index", a_})) << c.meaning;
    EXPECT_EQ(slurp(target / "manifest.json"), "old guide") << c.meaning;
    EXPECT_TRUE(exists_at(rec / "manifest.json")) << c.meaning << ": the recording stays";
  }
}

TEST_F(FilingTest, FilingNeedsARecordingFolderOfTheRoot) {
  fsys::path elsewhere = folder_with(dir_ / "elsewhere" / a_, manifest_text(), {});
  auto id = file_in_library(sessions(), elsewhere, library(), clock_);
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error().cause(), (Cause{CauseKind::invalid_input, "not a recording's folder"}));
  EXPECT_TRUE(exists_at(elsewhere / "manifest.json"));
}

// ---- filing through a staging folder

TEST_F(FilingTest, WantedIds) {
  enum class Expect { as_given, new_id };
  struct Case {
    const char* meaning;
    std::optional<WantedId> wanted;
    bool guide_of_that_id;
    Expect expect;
  };
  const std::string upper = "ABCDEF0123456789ABCDEF0123456789";
  const std::vector<Case> cases = {
      {"no wanted id", std::nullopt, false, Expect::new_id},
      {"31 digits", WantedId{std::string(31, 'b')}, false, Expect::new_id},
      {"a letter beyond f", WantedId{std::string(31, 'b') + "g"}, false, Expect::new_id},
      {"31 digits with replace replaces nothing", WantedId{std::string(31, 'b'), true}, true, Expect::new_id},
      {"upper case naming no guide", WantedId{upper}, false, Expect::as_given},
      {"an existing guide without replace", WantedId{b_, false}, true, Expect::new_id},
      {"an existing guide with replace", WantedId{b_, true}, true, Expect::as_given},
  };
  int n = 0;
  for (const Case& c : cases) {
    fsys::path lib = dir_ / std::to_string(n++);
    if (c.guide_of_that_id) guide(lib, b_, "theirs", {{"step-000009.webp", "old"}});
    auto id = file_staged(lib, {{"step-000001.webp", "w1"}}, "ours", c.wanted, clock_);
    ASSERT_TRUE(id) << c.meaning;
    if (c.expect == Expect::as_given) {
      EXPECT_EQ(*id, c.wanted->id) << c.meaning;
    } else {
      EXPECT_TRUE(is_id(*id) && std::none_of(id->begin(), id->end(), ::isupper)) << c.meaning;
      EXPECT_TRUE(*id != b_ && (!c.wanted || *id != c.wanted->id)) << c.meaning;
    }
    EXPECT_EQ(slurp(lib / *id / "manifest.json"), "ours") << c.meaning;
    EXPECT_EQ(names_in(lib / *id),
              (std::vector<std::string>{".metadata_never_index", "manifest.json", "step-000001.webp"}))
        << c.meaning;
    EXPECT_EQ(mode_of(lib / *id), 0700u) << c.meaning;
    if (c.guide_of_that_id && *id != b_) {
      EXPECT_EQ(slurp(lib / b_ / "manifest.json"), "theirs") << c.meaning << ": left alone";
    }
    EXPECT_TRUE(staging_in(lib).empty()) << c.meaning;
  }
}

TEST_F(FilingTest, NamesThatAreNotFramesLeaveNoStagingFolder) {
  const std::vector<std::string> names = {"manifest.json", "step-000001.png", "../step-000001.webp", ".lock"};
  for (const std::string& name : names) {
    fsys::path lib = dir_ / std::to_string(&name - names.data());
    auto id = file_staged(lib, {{"step-000001.webp", "w1"}, {name, "x"}}, "m", std::nullopt, clock_);
    ASSERT_FALSE(id) << name;
    EXPECT_EQ(id.error().kind(), StoreError::Kind::ScreenshotNotSaved) << name;
    EXPECT_EQ(id.error().cause(), (Cause{CauseKind::invalid_input, "not a frame's name"})) << name;
    EXPECT_EQ(names_in(lib), (std::vector<std::string>{".metadata_never_index"})) << name;
  }
}

TEST_F(FilingTest, FailuresAfterTheStagingFolderRemoveIt) {
  struct Case {
    const char* meaning;
    Op op;
    std::string_view ending;  // of the failing call's path
    StoreError::Kind kind;
  };
  const std::vector<Case> cases = {
      {"a frame not written", Op::open, "/.step-000001.webp.part", StoreError::Kind::ScreenshotNotSaved},
      {"the manifest not written", Op::rename, "/.manifest.json.part", StoreError::Kind::StepsNotSaved},
      {"the folder not synced", Op::fsync, "", StoreError::Kind::StepsNotSaved},
      {"the move into place refused", Op::rename, "", StoreError::Kind::ScreenshotNotSaved},
  };
  int n = 0;
  for (const Case& c : cases) {
    fsys::path lib = dir_ / std::to_string(n++);
    base::files::HookedFs hooked([&](Op op, std::string_view path) {
      if (op != c.op) return 0;
      std::string_view name = path.substr(path.rfind('/') + 1);
      // An empty ending means the staging folder itself.
      bool hit = c.ending.empty() ? name.starts_with(".incoming-") : path.ends_with(c.ending);
      return hit ? ENOSPC : 0;
    });
    auto scoped = base::files::fs_seam().scoped(hooked);
    auto id = file_staged(lib, {{"step-000001.webp", "w1"}}, "m", std::nullopt, clock_);
    ASSERT_FALSE(id) << c.meaning;
    EXPECT_EQ(id.error().kind(), c.kind) << c.meaning;
    EXPECT_TRUE(id.error().disk_full()) << c.meaning;
    EXPECT_EQ(names_in(lib), (std::vector<std::string>{".metadata_never_index"})) << c.meaning;
  }
}

TEST_F(FilingTest, FilingSweepsStagingLeftoversAnHourOld) {
  enum class Kind { folder, file, link };
  struct Case {
    const char* meaning;
    std::string name;
    Kind kind;
    std::int64_t age_ms;
    bool removed;
  };
  const std::string in = ".incoming-";
  const std::vector<Case> cases = {
      {"59 minutes old", in + std::string(32, '1'), Kind::folder, 59 * kMinute, false},
      {"61 minutes old", in + std::string(32, '2'), Kind::folder, 61 * kMinute, true},
      {"exactly an hour old", in + std::string(32, '3'), Kind::folder, 60 * kMinute, true},
      {"in the future", in + std::string(32, '4'), Kind::folder, -10 * kMinute, true},
      {"upper-case digits", in + std::string(32, 'F'), Kind::folder, 61 * kMinute, true},
      {"three letters", in + "abc", Kind::folder, 61 * kMinute, false},
      {"33 digits", in + std::string(33, '5'), Kind::folder, 61 * kMinute, false},
      {"a plain file", in + std::string(32, '6'), Kind::file, 61 * kMinute, false},
      {"a link to an old folder", in + std::string(32, '7'), Kind::link, 61 * kMinute, false},
  };
  fsys::path lib = library();
  fsys::path outside = folder_with(dir_ / "outside", "keep", {});
  set_mtime(outside, kNow - 61 * kMinute);
  for (const Case& c : cases) {
    fsys::path entry = lib / c.name;
    switch (c.kind) {
      case Kind::folder:
        folder_with(entry, "left", {{"step-000001.webp", "w"}});
        break;
      case Kind::file:
        fsys::create_directories(lib);
        plant(entry, "file");
        break;
      case Kind::link:
        fsys::create_directories(lib);
        fsys::create_directory_symlink(outside, entry);
        break;
    }
    set_mtime(entry, kNow - c.age_ms);
  }
  ASSERT_TRUE(file_staged(lib, {}, "m", std::nullopt, clock_));
  for (const Case& c : cases) {
    EXPECT_EQ(!exists_at(lib / c.name), c.removed) << c.meaning;
  }
  EXPECT_EQ(slurp(outside / "manifest.json"), "keep") << "a link's target is never touched";
}

TEST_F(FilingTest, IncomingGuideFramesAreNamedByNumber) {
  auto id = file_new_guide(library(), {{7, "seven"}, {1234567, "big"}}, "m", std::nullopt, clock_);
  ASSERT_TRUE(id);
  EXPECT_EQ(slurp(library() / *id / "step-000007.webp"), "seven");
  EXPECT_EQ(slurp(library() / *id / "step-1234567.webp"), "big");
}

// ---- a replacement killed midway

// The wall time of a filing well after the ones under test, when every staging leftover they
// left is an hour old.
std::int64_t hours_later(int hours) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(now).count() + hours * 60 * kMinute;
}

// The file calls as the hook lets them through, with each sync counted as a call but not made:
// a killed process loses no more than its calls not made, and the test need not wait on the disk.
class UnsyncedFs : public base::files::HookedFs {
 public:
  explicit UnsyncedFs(const Hook& hook) : HookedFs(hook), hook_(hook) {}
  int fsync(int) override {
    if (int error = hook_(Op::fsync, ""); error != 0) {
      errno = error;
      return -1;
    }
    return 0;
  }

 private:
  Hook hook_;
};

TEST_F(FilingTest, AReplacementKilledAtAnyFileCallLeavesAWholeGuideAtItsPlace) {
  enum class Filing { staged, recording, recording_elsewhere };
  struct Case {
    const char* meaning;
    Filing filing;
    bool exchange;  // whether the file system can swap two folders in one step
  };
  const std::vector<Case> cases = {
      {"a staged guide swapped in", Filing::staged, true},
      {"a staged guide where folders cannot be swapped", Filing::staged, false},
      {"a recording moved over the guide of its id", Filing::recording, true},
      {"a recording copied from another volume over the guide of its id", Filing::recording_elsewhere, true},
  };
  const bool swaps = can_exchange(dir_);
  const Frames old_frames = {{"step-000001.webp", "old 1"}, {"step-000002.webp", "old 2"}};
  const Frames new_frames = {{"step-000001.webp", "new 1"}, {"step-000003.webp", "new 3"}};
  auto with = [](std::string manifest, const Frames& frames) {
    Contents out(frames.begin(), frames.end());
    out["manifest.json"] = std::move(manifest);
    return out;
  };
  const Contents old_guide = with("old guide", old_frames);
  const Contents new_guide = with("new guide", new_frames);
  int run = 0;
  for (const Case& c : cases) {
    bool finished = false;
    for (int kill_at = 1; !finished && kill_at < 1000; ++kill_at) {
      const std::string at = std::string(c.meaning) + ", killed at file call " + std::to_string(kill_at);
      const fsys::path base = dir_ / std::to_string(run++);
      const fsys::path lib = base / "library.noindex";
      const fsys::path sessions = base / "sessions.noindex";
      fsys::path rec;
      bool armed = false;  // only the filing under test is killed
      int calls = 0;
      bool killed = false;
      UnsyncedFs hooked([&](Op op, std::string_view path) {
        if (!armed) return 0;
        // From the kill on, no call reaches the disk: the process is gone.
        if (++calls >= kill_at) killed = true;
        if (killed) return EIO;
        if (op == Op::exchange && !c.exchange) return EINVAL;
        if (c.filing == Filing::recording_elsewhere && op == Op::rename && path == rec.native()) return EXDEV;
        return 0;
      });
      auto scoped = base::files::fs_seam().scoped(hooked);
      guide(lib, a_, "old guide", old_frames);
      if (c.filing != Filing::staged) rec = recording(sessions, a_, "new guide", new_frames);

      armed = true;
      auto filed = c.filing == Filing::staged
                       ? file_staged(lib, new_frames, "new guide", WantedId{a_, true}, clock_)
                       : file_in_library(sessions, rec, lib, clock_);
      armed = false;
      finished = !killed;

      auto at_place = contents(lib / a_);
      if (c.filing == Filing::staged && c.exchange && swaps) {
        EXPECT_TRUE(at_place == old_guide || at_place == new_guide) << at << ": the place is never empty";
      } else if (at_place != old_guide && at_place != new_guide) {
        EXPECT_FALSE(at_place) << at;
        EXPECT_EQ(contents(lib / (".aside-" + a_)), old_guide) << at << ": set aside where it can be found";
      }

      // At the next start, and again after a later filing sweeps what the first one left.
      put_back_set_aside(lib);
      const auto put_back = contents(lib / a_);
      EXPECT_TRUE(put_back == old_guide || put_back == new_guide) << at;
      if (filed) {
        EXPECT_EQ(put_back, new_guide) << at << ": a filing that answered success stays filed";
      }
      if (c.filing != Filing::staged && put_back == old_guide) {
        EXPECT_EQ(contents(rec), with("new guide", new_frames)) << at << ": the recording is still whole";
      }
      base::clock::VirtualClock later(hours_later(2));
      ASSERT_TRUE(file_staged(lib, {}, "another guide", std::nullopt, later)) << at;
      EXPECT_EQ(contents(lib / a_), put_back) << at;
      for (const std::string& name : names_in(lib)) {
        EXPECT_FALSE(name.starts_with(".incoming-") || name.starts_with(".aside-")) << at << ": " << name;
      }
      if (finished) {
        EXPECT_THAT(filed, HoldsValue(a_)) << at;
        EXPECT_EQ(put_back, new_guide) << at;
      }
    }
    EXPECT_TRUE(finished) << c.meaning;
  }
}

TEST_F(FilingTest, SetAsideGuidesAreNeverSweptButPutBack) {
  enum class Kind { folder, file, link };
  struct Case {
    const char* meaning;
    std::string name;
    Kind kind;
    bool place_filled;  // the guide that replaced it is in place
    std::optional<std::string> at_place;  // the manifest at root / id afterwards
    bool stays;                           // the entry itself is left as it was
  };
  const std::string aside = ".aside-";
  const std::string c = std::string(32, 'c');
  const std::string d = std::string(32, 'd');
  const std::string e = std::string(32, 'e');
  const std::string upper = std::string(32, 'F');
  const std::vector<Case> cases = {
      {"a day old, its place empty: put back", aside + a_, Kind::folder, false, "set aside", false},
      {"its id in upper case: put back as written", aside + upper, Kind::folder, false, "set aside", false},
      {"its place refilled: the replaced copy goes", aside + b_, Kind::folder, true, "replacement", false},
      {"a plain file of that name", aside + c, Kind::file, false, std::nullopt, true},
      {"a link to a folder outside", aside + d, Kind::link, false, std::nullopt, true},
      {"no id after the prefix", aside + "abc", Kind::folder, false, std::nullopt, true},
  };
  auto id_of = [&](const Case& k) { return k.name.substr(aside.size()); };
  for (bool at_start : {true, false}) {
    const fsys::path lib = dir_ / (at_start ? "start" : "filing") / "library.noindex";
    const fsys::path outside = folder_with(lib.parent_path() / "outside", "keep", {});
    for (const Case& k : cases) {
      const fsys::path entry = lib / k.name;
      switch (k.kind) {
        case Kind::folder:
          folder_with(entry, "set aside", {{"step-000001.webp", "w"}});
          break;
        case Kind::file:
          plant(entry, "file");
          break;
        case Kind::link:
          fsys::create_directory_symlink(outside, entry);
          break;
      }
      set_mtime(entry, kNow - 24 * 60 * kMinute);
      if (k.place_filled) guide(lib, id_of(k), "replacement");
    }
    if (at_start) {
      put_back_set_aside(lib);
    } else {
      ASSERT_TRUE(file_staged(lib, {}, "m", std::nullopt, clock_));
    }
    for (const Case& k : cases) {
      const std::string meaning = std::string(k.meaning) + (at_start ? ", at start" : ", at a filing");
      EXPECT_EQ(exists_at(lib / k.name), k.stays) << meaning;
      if (k.at_place) {
        EXPECT_EQ(slurp(lib / id_of(k) / "manifest.json"), *k.at_place) << meaning;
      } else if (is_id(id_of(k))) {
        EXPECT_FALSE(exists_at(lib / id_of(k))) << meaning;
      }
    }
    EXPECT_EQ(contents(lib / a_), (Contents{{"manifest.json", "set aside"}, {"step-000001.webp", "w"}}));
    EXPECT_EQ(slurp(outside / "manifest.json"), "keep") << "a link's target is never touched";
  }
}

TEST_F(FilingTest, TheLibraryRootIsSyncedOnceTheGuideIsInPlace) {
  enum class Filing { staged, staged_replacing, recording, recording_replacing };
  struct Case {
    const char* meaning;
    Filing filing;
    bool sync_fails;  // the guide is in place all the same
  };
  const std::vector<Case> cases = {
      {"a new guide", Filing::staged, false},
      {"a guide replaced", Filing::staged_replacing, false},
      {"a recording filed", Filing::recording, false},
      {"a recording filed over a guide", Filing::recording_replacing, false},
      {"a root that cannot be synced", Filing::staged_replacing, true},
      {"a root that cannot be synced under a recording", Filing::recording_replacing, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fsys::path base = dir_ / std::to_string(n++);
    const fsys::path lib = base / "library.noindex";
    const fsys::path sessions = base / "sessions.noindex";
    const bool replacing = c.filing == Filing::staged_replacing || c.filing == Filing::recording_replacing;
    const bool staged = c.filing == Filing::staged || c.filing == Filing::staged_replacing;
    fsys::create_directories(lib);
    if (replacing) guide(lib, a_, "old guide", {{"step-000009.webp", "old"}});
    fsys::path rec;
    if (!staged) rec = recording(sessions, a_, "new guide", {{"step-000001.webp", "new"}});

    int root_syncs = 0;
    std::optional<std::string> in_place_at_sync;
    base::files::HookedFs hooked([&](Op op, std::string_view path) {
      if (op != Op::fsync || path != lib.native()) return 0;
      if (root_syncs++ == 0) in_place_at_sync = slurp(lib / a_ / "manifest.json");
      return c.sync_fails ? EIO : 0;
    });
    auto scoped = base::files::fs_seam().scoped(hooked);
    auto filed = staged
                     ? file_staged(lib, {{"step-000001.webp", "new"}}, "new guide", WantedId{a_, true}, clock_)
                     : file_in_library(sessions, rec, lib, clock_);
    EXPECT_THAT(filed, HoldsValue(a_)) << c.meaning;
    EXPECT_GE(root_syncs, 1) << c.meaning;
    EXPECT_EQ(in_place_at_sync, "new guide") << c.meaning << ": synced after the move into place";
    EXPECT_EQ(names_in(lib), (std::vector<std::string>{".metadata_never_index", a_})) << c.meaning;
  }
}

// ---- appending a recording

class AppendTest : public FilingTest {
 protected:
  void SetUp() override {
    FilingTest::SetUp();
    guide_ = guide(library(), a_, guide_text::manifest_text(), {{"step-000001.webp", "g1"}});
    rec_ =
        folder_with(sessions() / b_, "recording", {{"step-000001.webp", "r1"}, {"step-000002.webp", "r2"}});
    auto loaded = manifest::parse(guide_text::manifest_text());
    ASSERT_TRUE(loaded);
    recording_ = loaded->manifest;
    manifest::Step second = recording_.steps.front();
    second.seq = 2;
    second.index = 1;
    second.frame.file = "step-000002.webp";
    recording_.steps.push_back(second);
  }

  fsys::path guide_;
  fsys::path rec_;
  manifest::Manifest recording_;
};

TEST_F(AppendTest, AppendsStepsAndFrames) {
  ASSERT_TRUE(append_to_guide(rec_, recording_, library(), a_));
  EXPECT_EQ(slurp(guide_ / "step-000001.webp"), "g1");
  EXPECT_EQ(slurp(guide_ / "step-000002.webp"), "r1");
  EXPECT_EQ(slurp(guide_ / "step-000003.webp"), "r2");
  auto loaded = loaded_from(guide_ / "manifest.json");
  ASSERT_EQ(loaded.manifest.steps.size(), 3u);
  EXPECT_EQ(loaded.manifest.steps[2].frame.file, "step-000003.webp");
  EXPECT_EQ(names_in(rec_),
            (std::vector<std::string>{"manifest.json", "step-000001.webp", "step-000002.webp"}))
      << "the recording is left as it was";
}

TEST_F(AppendTest, ARefusedAppendLeavesTheGuideAsItWas) {
  enum class Fault { frame_there, covered, linked_frame, manifest_not_written };
  struct Case {
    const char* meaning;
    Fault fault;
    StoreError::Kind kind;
    std::optional<Cause> cause;  // none: the injected storage-full error
  };
  const Cause cannot_take{CauseKind::invalid_input, "not a frame the guide can take"};
  const Cause unreadable{CauseKind::invalid_data, "the guide's manifest could not be read"};
  const std::vector<Case> cases = {
      {"the guide holds a file of a new frame's name", Fault::frame_there,
       StoreError::Kind::ScreenshotNotSaved, cannot_take},
      {"a recording frame is a link", Fault::linked_frame, StoreError::Kind::ScreenshotNotSaved, cannot_take},
      {"a covered frame", Fault::covered, StoreError::Kind::StepsNotSaved, unreadable},
      {"the manifest cannot be written", Fault::manifest_not_written, StoreError::Kind::StepsNotSaved,
       std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string before = slurp(guide_ / "manifest.json");
    manifest::Manifest recording = recording_;
    std::vector<std::string> names = {"manifest.json", "step-000001.webp"};
    switch (c.fault) {
      case Fault::frame_there:
        plant(guide_ / "step-000003.webp", "theirs");
        names.push_back("step-000003.webp");
        break;
      case Fault::linked_frame:
        fsys::remove(rec_ / "step-000002.webp");
        fsys::create_symlink(rec_ / "step-000001.webp", rec_ / "step-000002.webp");
        break;
      case Fault::covered:
        recording.steps[1].frame.file = "step-000002-covered-1.webp";
        break;
      case Fault::manifest_not_written:
        break;
    }
    base::files::HookedFs hooked([&](Op op, std::string_view path) {
      return c.fault == Fault::manifest_not_written && op == Op::rename &&
                     path == (guide_ / ".manifest.json.part").native()
                 ? ENOSPC
                 : 0;
    });
    auto scoped = base::files::fs_seam().scoped(hooked);
    auto appended = append_to_guide(rec_, recording, library(), a_);
    ASSERT_FALSE(appended) << c.meaning;
    EXPECT_EQ(appended.error().kind(), c.kind) << c.meaning;
    if (c.cause) {
      EXPECT_EQ(appended.error().cause(), c.cause) << c.meaning;
    } else {
      EXPECT_TRUE(appended.error().disk_full()) << c.meaning;
    }
    EXPECT_EQ(slurp(guide_ / "manifest.json"), before) << c.meaning;
    EXPECT_EQ(names_in(guide_), names) << c.meaning << ": the frames written are gone again";
    if (c.fault == Fault::frame_there) {
      EXPECT_EQ(slurp(guide_ / "step-000003.webp"), "theirs") << c.meaning;
      fsys::remove(guide_ / "step-000003.webp");
    }
    if (c.fault == Fault::linked_frame) {
      fsys::remove(rec_ / "step-000002.webp");
      plant(rec_ / "step-000002.webp", "r2");
    }
  }
}

TEST_F(AppendTest, AppendToAGuideThatIsNotThere) {
  auto appended = append_to_guide(rec_, recording_, library(), b_);
  ASSERT_FALSE(appended);
  EXPECT_EQ(appended.error().kind(), StoreError::Kind::StepsNotSaved);
  EXPECT_EQ(appended.error().cause(), (Cause{CauseKind::not_found, "no such guide"}));
}

// ---- copies and changes of a guide

TEST_F(FilingTest, DuplicateKeepsAllButTheTitle) {
  fsys::path original = guide(library(), a_, guide_text::manifest_text(), {{"step-000001.webp", "g1"}});
  ASSERT_TRUE(set_guide_collection(library(), a_, "Onboarding"));
  ASSERT_EQ(tag_guide_steps(library(), a_), true);
  const std::string before = slurp(original / "manifest.json");

  auto id = duplicate_guide(library(), a_, "Copy", clock_);
  ASSERT_TRUE(id);
  EXPECT_NE(*id, a_);
  auto copy = loaded_from(library() / *id / "manifest.json");
  EXPECT_EQ(copy.manifest.recording.title, "Copy");
  EXPECT_EQ(manifest::Kept::collection(copy.json), "Onboarding");
  EXPECT_EQ(guide_step_uids(library(), *id), guide_step_uids(library(), a_));
  EXPECT_EQ(slurp(library() / *id / "step-000001.webp"), "g1");
  EXPECT_EQ(slurp(original / "manifest.json"), before);

  auto missing = duplicate_guide(library(), b_, "Copy", clock_);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().cause(), (Cause{CauseKind::not_found, "no such guide"}));
}

TEST_F(FilingTest, TranslatedCopyCarriesTheChangeAndTheMarker) {
  fsys::path original = guide(library(), a_, guide_text::manifest_text(), {{"step-000001.webp", "g1"}});
  const std::string before = slurp(original / "manifest.json");
  auto id = file_translated_copy(
      library(), a_, [](manifest::Manifest& m) { m.steps.front().title = "Auf OK klicken"; },
      manifest::Translated{"German", "English"}, clock_);
  ASSERT_TRUE(id);
  auto copy = loaded_from(library() / *id / "manifest.json");
  EXPECT_EQ(copy.manifest.steps.front().title, "Auf OK klicken");
  EXPECT_EQ(manifest::Kept::translation(copy.json), (manifest::Translated{"German", "English"}));
  EXPECT_EQ(slurp(library() / *id / "step-000001.webp"), "g1");
  EXPECT_EQ(slurp(original / "manifest.json"), before);

  guide(library(), b_, "not json");
  auto unreadable = file_translated_copy(
      library(), b_, [](manifest::Manifest&) {}, {"German", "English"}, clock_);
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().cause(),
            (Cause{CauseKind::invalid_data, "the guide's manifest could not be read"}));
}

TEST_F(FilingTest, ChangesInPlace) {
  fsys::path folder = guide(library(), a_, guide_text::manifest_text());
  ASSERT_TRUE(rename_guide(library(), a_, "Renamed"));
  ASSERT_TRUE(set_guide_collection(library(), a_, "  Team   guides "));
  ASSERT_TRUE(repair_guide_step(library(), a_, 1, manifest::Value{{"role", "AXButton"}}));
  auto loaded = loaded_from(folder / "manifest.json");
  EXPECT_EQ(loaded.manifest.recording.title, "Renamed");
  EXPECT_EQ(manifest::Kept::collection(loaded.json), "Team guides");
  EXPECT_EQ(manifest::repairs(slurp(folder / "manifest.json")).size(), 1u);

  const std::string before = slurp(folder / "manifest.json");
  const Cause unreadable{CauseKind::invalid_data, "the guide's manifest could not be read"};
  auto no_step = repair_guide_step(library(), a_, 9, manifest::Value::object());
  ASSERT_FALSE(no_step);
  EXPECT_EQ(no_step.error().kind(), StoreError::Kind::StepsNotSaved);
  EXPECT_EQ(no_step.error().cause(), unreadable);

  auto missing = rename_guide(library(), b_, "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().cause(), (Cause{CauseKind::not_found, "no such guide"}));

  {
    base::files::HookedFs hooked([](Op op, std::string_view) { return op == Op::rename ? ENOSPC : 0; });
    auto scoped = base::files::fs_seam().scoped(hooked);
    auto unwritten = rename_guide(library(), a_, "Lost");
    ASSERT_FALSE(unwritten);
    EXPECT_EQ(unwritten.error().kind(), StoreError::Kind::StepsNotSaved);
    EXPECT_TRUE(unwritten.error().disk_full());
  }
  EXPECT_EQ(slurp(folder / "manifest.json"), before) << "the old manifest stays";

  guide(library(), b_, manifest_text("null", 4));
  auto newer = set_guide_collection(library(), b_, "x");
  ASSERT_FALSE(newer);
  EXPECT_EQ(newer.error().cause(), unreadable);
  EXPECT_EQ(slurp(library() / b_ / "manifest.json"), manifest_text("null", 4)) << "never rewritten";
}

TEST_F(FilingTest, TaggingStepsGivesTrueThenFalse) {
  fsys::path folder = guide(library(), a_, guide_text::manifest_text());
  EXPECT_TRUE(guide_step_uids(library(), a_).empty());
  EXPECT_EQ(tag_guide_steps(library(), a_), true);
  const std::string tagged = slurp(folder / "manifest.json");
  auto uids = guide_step_uids(library(), a_);
  ASSERT_EQ(uids.size(), 1u);
  EXPECT_EQ(uids.front().first, 1u);
  EXPECT_TRUE(is_id(uids.front().second));
  EXPECT_EQ(tag_guide_steps(library(), a_), false);
  EXPECT_EQ(slurp(folder / "manifest.json"), tagged);

  guide(library(), b_, "not json");
  EXPECT_EQ(tag_guide_steps(library(), b_), false);
  EXPECT_EQ(slurp(library() / b_ / "manifest.json"), "not json");
  EXPECT_TRUE(guide_step_uids(library(), std::string(32, 'c')).empty()) << "no such guide";
  auto missing = tag_guide_steps(library(), std::string(32, 'c'));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), StoreError::Kind::StepsNotSaved);
}

// ---- copying a guide out for editing

TEST_F(FilingTest, CopyOutMakesAPrivateRecordingOfTheSameId) {
  fsys::path original = guide(library(), a_, manifest_text(), {{"step-000001.webp", "g1"}});
  plant(original / ".lock", "");
  auto copy = copy_out_of_library(library(), a_, sessions());
  ASSERT_TRUE(copy);
  EXPECT_TRUE(same_path(*copy, sessions() / a_));
  EXPECT_EQ(names_in(*copy),
            (std::vector<std::string>{".metadata_never_index", "manifest.json", "step-000001.webp"}));
  EXPECT_EQ(slurp(*copy / "manifest.json"), manifest_text());
  EXPECT_EQ(mode_of(*copy), 0700u);
  EXPECT_EQ(flag_.flag_of(*copy), true) << "a recording is kept out of backups";
  EXPECT_EQ(names_in(original), (std::vector<std::string>{".lock", "manifest.json", "step-000001.webp"}));
}

TEST_F(FilingTest, CopyOutRefusals) {
  guide(library(), a_, manifest_text(), {{"step-000001.webp", "g1"}});
  auto missing = copy_out_of_library(library(), b_, sessions());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), StoreError::Kind::FolderNotCreated);
  EXPECT_EQ(missing.error().cause(), (Cause{CauseKind::not_found, "no such guide"}));

  fsys::path mine = folder_with(sessions() / a_, "mine", {{"step-000004.webp", "m4"}});
  auto on_hand = copy_out_of_library(library(), a_, sessions());
  ASSERT_FALSE(on_hand);
  EXPECT_EQ(on_hand.error().kind(), StoreError::Kind::FolderNotCreated);
  EXPECT_EQ(on_hand.error().cause(),
            (Cause{CauseKind::already_exists, "a recording of that id is on hand already"}));
  EXPECT_EQ(names_in(mine), (std::vector<std::string>{"manifest.json", "step-000004.webp"}));
  EXPECT_EQ(slurp(mine / "manifest.json"), "mine");
  fsys::remove_all(mine);

  base::files::HookedFs hooked([&](Op op, std::string_view path) {
    return op == Op::open && path == (sessions() / a_ / ".step-000001.webp.part").native() ? ENOSPC : 0;
  });
  auto scoped = base::files::fs_seam().scoped(hooked);
  auto unwritten = copy_out_of_library(library(), a_, sessions());
  ASSERT_FALSE(unwritten);
  EXPECT_EQ(unwritten.error().kind(), StoreError::Kind::ScreenshotNotSaved);
  EXPECT_FALSE(exists_at(sessions() / a_)) << "the half-made copy is removed";
}

TEST_F(FilingTest, ACopyNeverLeavesOutAFrameItsManifestShows) {
  enum class Copy { duplicate, translated, copy_out };
  enum class At { link, folder };
  struct Case {
    const char* meaning;
    Copy copy;
    At at;
    std::string name;  // where the link or folder stands
    bool refused;
  };
  // The guide's one step shows step-000001.webp.
  const std::vector<Case> cases = {
      {"a duplicate, a link at a shown frame", Copy::duplicate, At::link, "step-000001.webp", true},
      {"a duplicate, a folder at a shown frame", Copy::duplicate, At::folder, "step-000001.webp", true},
      {"a translated copy, a link at a shown frame", Copy::translated, At::link, "step-000001.webp", true},
      {"a copy out, a link at a shown frame", Copy::copy_out, At::link, "step-000001.webp", true},
      {"a copy out, a folder at a shown frame", Copy::copy_out, At::folder, "step-000001.webp", true},
      {"a duplicate, a link no step shows: left behind", Copy::duplicate, At::link, "step-000007.webp",
       false},
      {"a copy out, a folder no step shows: left behind", Copy::copy_out, At::folder, "step-000007.webp",
       false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fsys::path base = dir_ / std::to_string(n++);
    const fsys::path lib = base / "library.noindex";
    const fsys::path sessions = base / "sessions.noindex";
    fsys::create_directories(base);
    plant(base / "outside.webp", "outside");
    fsys::path original = guide(lib, a_, guide_text::manifest_text(), {{"step-000002.webp", "g2"}});
    if (c.name != "step-000001.webp") plant(original / "step-000001.webp", "g1");
    if (c.at == At::link) {
      fsys::create_symlink(base / "outside.webp", original / c.name);
    } else {
      folder_with(original / c.name, "inside", {});
    }
    const auto before = names_in(original);

    std::expected<std::string, StoreError> copied;
    switch (c.copy) {
      case Copy::duplicate:
        copied = duplicate_guide(lib, a_, "Copy", clock_);
        break;
      case Copy::translated:
        copied = file_translated_copy(
            lib, a_, [](manifest::Manifest&) {}, {"German", "English"}, clock_);
        break;
      case Copy::copy_out:
        if (auto out = copy_out_of_library(lib, a_, sessions)) {
          copied = out->filename().string();
        } else {
          copied = std::unexpected(out.error());
        }
        break;
    }
    EXPECT_EQ(names_in(original), before) << c.meaning << ": the guide is left as it was";
    EXPECT_EQ(slurp(base / "outside.webp"), "outside") << c.meaning;
    const fsys::path copy = c.copy == Copy::copy_out ? sessions / a_ : lib / copied.value_or("none");
    if (c.refused) {
      ASSERT_FALSE(copied) << c.meaning;
      EXPECT_EQ(copied.error().kind(), StoreError::Kind::ScreenshotNotSaved) << c.meaning;
      EXPECT_EQ(copied.error().message(), "a screenshot could not be saved") << c.meaning;
      EXPECT_TRUE(copied.error().cause()) << c.meaning;
      EXPECT_EQ(names_in(lib), (std::vector<std::string>{a_})) << c.meaning << ": nothing half-filed";
      EXPECT_FALSE(exists_at(sessions / a_)) << c.meaning;
    } else {
      ASSERT_TRUE(copied) << c.meaning;
      EXPECT_EQ(contents(copy)->count("step-000001.webp"), 1u) << c.meaning;
      EXPECT_EQ(contents(copy)->count("step-000002.webp"), 1u) << c.meaning;
      EXPECT_FALSE(exists_at(copy / c.name)) << c.meaning;
    }
  }
}

// A readable manifest padded with white space to the given size.
std::string manifest_of_size(std::uint64_t size) {
  std::string text = manifest_text();
  text.resize(size, ' ');
  return text;
}

TEST_F(FilingTest, FilesPastTheirBoundReadAsUnreadable) {
  fsys::path folder = guide(library(), a_, manifest_of_size(kManifestMaxBytes), {{"step-000001.webp", "w"}});
  sized(folder / "step-000001.webp", kFrameMaxBytes);
  {
    auto at_bound = guide_manifest(library(), a_);
    ASSERT_TRUE(at_bound) << "a manifest may reach its bound";
    EXPECT_EQ(at_bound->second.size(), kManifestMaxBytes);
    auto held = guide_held(library(), a_);
    ASSERT_TRUE(held);
    EXPECT_TRUE(std::holds_alternative<Readable>(*held));
    EXPECT_EQ(read_base(folder, folder / "step-000001.webp").value_or("").size(), kFrameMaxBytes);
    auto frames = frames_in(folder);
    ASSERT_TRUE(frames);
    EXPECT_EQ(frames->size(), 1u);
  }

  plant(folder / "manifest.json", manifest_of_size(kManifestMaxBytes + 1));
  sized(folder / "step-000001.webp", kFrameMaxBytes + 1);
  auto manifest = guide_manifest(library(), a_);
  ASSERT_FALSE(manifest);
  EXPECT_EQ(manifest.error().kind(), StoreError::Kind::StepsNotSaved);
  auto held = guide_held(library(), a_);
  ASSERT_TRUE(held);
  EXPECT_TRUE(std::holds_alternative<Unreadable>(*held));
  EXPECT_EQ(read_base(folder, folder / "step-000001.webp"), std::nullopt);
  auto frames = frames_in(folder);
  ASSERT_FALSE(frames);
  EXPECT_EQ(frames.error().kind(), StoreError::Kind::ScreenshotNotSaved);

  auto store = SessionStore::create(sessions());
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->write_frame(1, "base"));
  auto covering = store->write_covering(store->folder() / "step-000001.webp", 1, "covered");
  ASSERT_TRUE(covering && *covering);
  sized(**covering, kFrameMaxBytes + 1);
  auto settled = store->settler().settle_covering(**covering);
  ASSERT_FALSE(settled);
  EXPECT_EQ(settled.error().kind(), StoreError::Kind::ScreenshotNotSaved);
  EXPECT_EQ(slurp(store->folder() / "step-000001.webp"), "base");

  const fsys::path data = dir_ / "data";
  fsys::create_directories(data);
  plant(data / "library-place.json", R"({"folder": "/x", "pad": ")" + std::string(64 * 1024, 'a') + "\"}");
  EXPECT_EQ(library_place(data), std::nullopt) << "a place file is one path";
}

// ---- frames

TEST_F(FilingTest, FramesInTakesRegularFramesOnly) {
  plant(dir_ / "outside.webp", "outside");
  fsys::path folder = folder_with(dir_ / "f", "m",
                                  {{"step-000002.webp", "two"},
                                   {"step-000001-covered-3.webp", "c"},
                                   {".lock", ""},
                                   {"notes.txt", "n"},
                                   {".step-000005.webp.part", "torn"}});
  fsys::create_symlink(dir_ / "outside.webp", folder / "step-000003.webp");
  fsys::create_directories(folder / "step-000004.webp");
  EXPECT_THAT(frames_in(folder),
              HoldsValue(Frames{{"step-000001-covered-3.webp", "c"}, {"step-000002.webp", "two"}}));

  auto unlisted = frames_in(dir_ / "missing");
  ASSERT_FALSE(unlisted);
  EXPECT_EQ(unlisted.error().kind(), StoreError::Kind::ScreenshotNotSaved);
  EXPECT_EQ(unlisted.error().cause()->kind, CauseKind::not_found);
}

TEST_F(FilingTest, ReadBase) {
  fsys::path rec =
      folder_with(dir_ / a_, "m", {{"step-000001.webp", "base"}, {"step-000001-covered-1.webp", "c"}});
  fsys::path other = folder_with(dir_ / b_, "m", {{"step-000001.webp", "other"}});
  fsys::create_symlink(other / "step-000001.webp", rec / "step-000002.webp");
  struct Case {
    const char* meaning;
    fsys::path frame;
    std::optional<std::string> bytes;
  };
  const std::vector<Case> cases = {
      {"a base frame of the recording", rec / "step-000001.webp", "base"},
      {"doubled separators", fsys::path(rec.native() + "//step-000001.webp"), "base"},
      {"a base frame of another folder", other / "step-000001.webp", std::nullopt},
      {"a covering", rec / "step-000001-covered-1.webp", std::nullopt},
      {"a link to a base frame", rec / "step-000002.webp", std::nullopt},
      {"no such frame", rec / "step-000009.webp", std::nullopt},
      {"the manifest", rec / "manifest.json", std::nullopt},
      {"through a sub-folder", rec / "sub" / ".." / "step-000001.webp", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read_base(rec, c.frame), c.bytes) << c.meaning;
}

// ---- one guide changed from two threads

TEST_F(FilingTest, ConcurrentChangesOfOneGuideKeepBoth) {
  fsys::path folder = guide(library(), a_, guide_text::manifest_text());
  for (int round = 0; round < 50; ++round) {
    const std::string title = "Title " + std::to_string(round);
    const std::string collection = "Collection " + std::to_string(round);
    bool renamed = false;
    bool collected = false;
    std::thread renaming([&] { renamed = rename_guide(library(), a_, title).has_value(); });
    std::thread collecting([&] { collected = set_guide_collection(library(), a_, collection).has_value(); });
    renaming.join();
    collecting.join();
    ASSERT_TRUE(renamed && collected) << round;
    auto loaded = manifest::parse(slurp(folder / "manifest.json"));
    ASSERT_TRUE(loaded) << round;
    ASSERT_EQ(loaded->manifest.recording.title, title) << round;
    ASSERT_EQ(manifest::Kept::collection(loaded->json), collection) << round;
  }
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"manifest.json"})) << "no temporary left";
}

}  // namespace
}  // namespace recorder_core::session::store
