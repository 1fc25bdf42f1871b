#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "base/ids.hpp"
#include "base/testing/expected.hpp"
#include "recorder_core/session/store.hpp"
#include "recorder_core/session/store/internal/test_support.hpp"
#include "recorder_core/testing/own_files.hpp"

namespace recorder_core::session::store {
namespace {

using base::test_files::mode_of;

using base::files::Op;
using base::testing::HoldsValue;
using testing::manifest_text;
using testing::plant;
using testing::slurp;
using testing::StoreTest;
namespace fsys = std::filesystem;


TEST(FrameNames, WritersPadToSixDigits) {
  EXPECT_EQ(frame_name(0), "step-000000.webp");
  EXPECT_EQ(frame_name(7), "step-000007.webp");
  EXPECT_EQ(frame_name(999999), "step-999999.webp");
  EXPECT_EQ(frame_name(1000000), "step-1000000.webp");
  EXPECT_EQ(frame_name(1234567), "step-1234567.webp");
}

TEST(FrameNames, Grammar) {
  struct Case {
    std::string name;
    bool frame;
    std::optional<std::pair<std::string, std::uint32_t>> covering;
    const char* meaning;
  };
  using P = std::pair<std::string, std::uint32_t>;
  const std::vector<Case> cases = {
      {"step-7.webp", true, std::nullopt, "few digits"},
      {"step-0000007.webp", true, std::nullopt, "extra leading zeros"},
      {"step-.webp", false, std::nullopt, "no digits"},
      {"step-7.png", false, std::nullopt, "other extension"},
      {"step-7a.webp", false, std::nullopt, "letter among the digits"},
      {"Step-7.webp", false, std::nullopt, "capital S"},
      {"manifest.json", false, std::nullopt, "the manifest"},
      {"step-000007-covered-2.webp", true, P{"step-000007.webp", 2}, "a covering"},
      {"step-000007-covered-0.webp", true, P{"step-000007.webp", 0}, "covering 0 parses"},
      {"step-000007-covered-4294967295.webp", true, P{"step-000007.webp", 4294967295u}, "largest number"},
      {"step-000007-covered-4294967296.webp", false, std::nullopt, "beyond 32 bits"},
      {"step-000007-covered-02.webp", false, std::nullopt, "leading zero in the number"},
      {"step-000007-covered-+2.webp", false, std::nullopt, "signed number"},
      {"step-000007-covered-.webp", false, std::nullopt, "empty number"},
      {"step--covered-2.webp", false, std::nullopt, "empty base digits"},
      {"step-7x-covered-2.webp", false, std::nullopt, "base digits not digits"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(names_a_frame(c.name), c.frame) << c.meaning;
    EXPECT_EQ(covering_parts(c.name), c.covering) << c.meaning;
  }
  EXPECT_EQ(covering_name("step-000007.webp", 3), "step-000007-covered-3.webp");
  EXPECT_EQ(covering_name("step-7.webp", 1), "step-7-covered-1.webp");
  EXPECT_EQ(covering_name("step-000007-covered-1.webp", 2), std::nullopt);
  EXPECT_EQ(covering_name("manifest.json", 2), std::nullopt);
}

TEST(FrameNames, CoveringsAndBaseOfPaths) {
  struct Case {
    fsys::path path;
    std::optional<std::uint32_t> coverings;
    std::optional<fsys::path> base;
    const char* meaning;
  };
  const std::vector<Case> cases = {
      {"/r/a/step-000007.webp", 0, fsys::path("/r/a/step-000007.webp"), "base frame is its own base"},
      {"/r/a/step-000007-covered-4294967295.webp", 4294967295u, fsys::path("/r/a/step-000007.webp"),
       "largest"},
      {"/r/a/step-000004-covered-3.webp", 3, fsys::path("/r/a/step-000004.webp"), "covering"},
      {"/r/a/step-000004-covered-3.webp/", 3, fsys::path("/r/a/step-000004.webp"), "trailing separator"},
      {"step-000004-covered-3.webp", 3, fsys::path("step-000004.webp"), "bare name"},
      {"/r/a/manifest.json", std::nullopt, std::nullopt, "the manifest"},
      {"/r/a/", std::nullopt, std::nullopt, "a folder"},
      {"/r/a/..", std::nullopt, std::nullopt, "a parent reference"},
      {"/", std::nullopt, std::nullopt, "a root"},
      {"", std::nullopt, std::nullopt, "empty"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(coverings_of(c.path), c.coverings) << c.meaning;
    EXPECT_EQ(base_of(c.path), c.base) << c.meaning;
  }
}

TEST(Paths, CompareComponentByComponent) {
  struct Case {
    fsys::path a, b;
    bool same;
    const char* meaning;
  };
  const std::vector<Case> cases = {
      {"/r/s", "/r//s/", true, "repeated and trailing separators"},
      {"/r/./s", "/r/s", true, "a dot is dropped"},
      {"/r/x/../s", "/r/s", false, "dot-dot stays unresolved"},
      {"r/s", "/r/s", false, "relative against absolute"},
      {"/r/s", "/r/t", false, "another name"},
  };
  for (const Case& c : cases) EXPECT_EQ(same_path(c.a, c.b), c.same) << c.meaning;
  EXPECT_EQ(last_component("/r/s//"), "s");
  EXPECT_EQ(last_component("/r/.."), std::nullopt);
  EXPECT_EQ(last_component("/r/."), std::nullopt);
  EXPECT_EQ(last_component("//"), std::nullopt);
  EXPECT_EQ(parent_of("/r/s//"), fsys::path("/r"));
  EXPECT_EQ(parent_of("/s"), fsys::path("/"));
}

TEST(Ids, RandomIdsAreLowercaseAndReadersTakeEitherCase) {
  std::string id = random_id();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_TRUE(base::ids::is_id(id));
  EXPECT_NE(id, random_id());
  EXPECT_TRUE(is_id("0123456789ABCDEFabcdef0123456789"));
  EXPECT_FALSE(is_id(std::string(31, 'a')));
  EXPECT_FALSE(is_id(std::string(33, 'a')));
  EXPECT_FALSE(is_id(std::string(31, 'a') + "g"));
}

TEST(StoreErrors, MessagesCodesAndCauses) {
  using K = StoreError::Kind;
  StoreError full(K::ScreenshotNotSaved, Cause::of_errno(ENOSPC));
  EXPECT_EQ(full.message(), "a screenshot could not be saved");
  EXPECT_EQ(full.code(), "screenshotNotSaved");
  EXPECT_TRUE(full.disk_full());
  EXPECT_TRUE(StoreError(K::StepsNotSaved, Cause::of_errno(EDQUOT)).disk_full());
  EXPECT_FALSE(StoreError(K::StepsNotSaved, Cause::of_errno(EIO)).disk_full());
  StoreError none(K::NotKeptOutOfBackups, Cause::of_errno(EIO));
  EXPECT_FALSE(none.cause().has_value());
  EXPECT_EQ(none.message(), "the recording's folder could not be kept out of Time Machine");
  EXPECT_EQ(StoreError(K::NoDataFolder).message(), "this machine does not say where app data belongs");

  struct Case {
    int error;
    CauseKind kind;
  };
  const std::vector<Case> cases = {
      {ENOENT, CauseKind::not_found},      {EACCES, CauseKind::permission_denied},
      {EEXIST, CauseKind::already_exists}, {ENOSPC, CauseKind::storage_full},
      {EDQUOT, CauseKind::quota_exceeded}, {EXDEV, CauseKind::crosses_devices},
      {EINVAL, CauseKind::invalid_input},  {EIO, CauseKind::other},
  };
  for (const Case& c : cases) EXPECT_EQ(Cause::of_errno(c.error).kind, c.kind) << c.error;
}

TEST(Roots, NeedTheDataFolder) {
  const fsys::path data = "/home/u/.local/share/app";
  EXPECT_EQ(sessions_root(data), data / "sessions.noindex");
  EXPECT_EQ(own_library_root(data), data / "library.noindex");
  EXPECT_EQ(place_file(data), data / "library-place.json");
  EXPECT_EQ(library_in("/media/x"), fsys::path("/media/x/library.noindex"));
  EXPECT_EQ(sessions_root(std::nullopt).error().kind(), StoreError::Kind::NoDataFolder);
  EXPECT_EQ(own_library_root(std::nullopt).error().kind(), StoreError::Kind::NoDataFolder);
  EXPECT_EQ(library_place(std::nullopt), std::nullopt);
  EXPECT_EQ(set_library_place(std::nullopt, fsys::path("/x")).error().kind(), StoreError::Kind::NoDataFolder);
}

// ---- files on disk

class WriteWholeTest : public StoreTest {};

TEST_F(WriteWholeTest, ReplacesAndAFailureLeavesTheOldFileWhole) {
  plant(dir_ / "manifest.json", "old");
  EXPECT_THAT(write_whole(dir_, "manifest.json", "new bytes"), HoldsValue(dir_ / "manifest.json"));
  EXPECT_EQ(slurp(dir_ / "manifest.json"), "new bytes");
  EXPECT_EQ(mode_of(dir_ / "manifest.json"), 0600u);

  const std::string temp = (dir_ / ".manifest.json.part").string();
  for (Op failing : {Op::write, Op::fsync, Op::rename}) {
    base::files::HookedFs hooked(
        [&](Op op, std::string_view path) { return op == failing && path == temp ? EIO : 0; });
    auto scoped = base::files::fs_seam().scoped(hooked);
    auto failed = write_whole(dir_, "manifest.json", "lost");
    ASSERT_FALSE(failed) << static_cast<int>(failing);
    EXPECT_EQ(failed.error(), std::errc::io_error);
    EXPECT_EQ(slurp(dir_ / "manifest.json"), "new bytes");
    EXPECT_FALSE(fsys::exists(fsys::symlink_status(temp)));
  }
}

TEST_F(WriteWholeTest, LinksPlantedInTheFolderAreNeverWrittenThrough) {
  plant(dir_ / "target", "precious");
  fsys::create_directory(dir_ / "rec");
  fsys::create_symlink(dir_ / "target", dir_ / "rec" / ".manifest.json.part");
  fsys::create_symlink(dir_ / "target", dir_ / "rec" / ".metadata_never_index");
  fsys::create_symlink(dir_ / "target", dir_ / "rec" / ".lock");

  ASSERT_TRUE(write_whole(dir_ / "rec", "manifest.json", "m"));
  ASSERT_TRUE(make_private(dir_ / "rec"));
  EXPECT_FALSE(write_private_file(dir_ / "rec" / ".lock", "x"));
  EXPECT_EQ(slurp(dir_ / "target"), "precious");
  EXPECT_TRUE(fsys::is_symlink(dir_ / "rec" / ".metadata_never_index"));
}

TEST_F(WriteWholeTest, PrivateFileIsCreated0600AndSynced) {
  int syncs = 0;
  base::files::HookedFs hooked([&](Op op, std::string_view) {
    if (op == Op::fsync) ++syncs;
    return 0;
  });
  auto scoped = base::files::fs_seam().scoped(hooked);
  ASSERT_TRUE(write_private_file(dir_ / "f", "abc"));
  EXPECT_EQ(slurp(dir_ / "f"), "abc");
  EXPECT_EQ(mode_of(dir_ / "f"), 0600u);
  EXPECT_EQ(syncs, 1);
}

class FolderTest : public StoreTest {};

TEST_F(FolderTest, PrivateFolderIsClosedNeverIndexedAndOutOfBackups) {
  fsys::path folder = dir_ / "a" / "b";
  ASSERT_TRUE(make_private(folder));
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(dir_ / "a"), 0700u);
  EXPECT_TRUE(fsys::is_regular_file(folder / ".metadata_never_index"));
  EXPECT_EQ(mode_of(folder / ".metadata_never_index"), 0600u);
  EXPECT_TRUE(platform::is_excluded_from_backup(folder));

  fsys::permissions(folder, fsys::perms::all);
  ASSERT_TRUE(make_private(folder));  // again: the mode is applied to an existing folder
  EXPECT_EQ(mode_of(folder), 0700u);
}

TEST_F(FolderTest, BackupFlagThatCannotBeRecorded) {
  flag_.fail_set(true);
  auto made = make_private(dir_ / "r");
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().kind(), StoreError::Kind::NotKeptOutOfBackups);
  EXPECT_TRUE(fsys::is_directory(dir_ / "r"));
  EXPECT_TRUE(fsys::exists(dir_ / "r" / ".metadata_never_index"));

  flag_.fail_set(false);
  flag_.fail_read(true);
  EXPECT_EQ(make_private(dir_ / "r").error().kind(), StoreError::Kind::NotKeptOutOfBackups);
}

TEST_F(FolderTest, KeptFolderMustReadBackAsBackedUp) {
  ASSERT_TRUE(make_kept(dir_ / "g"));
  EXPECT_EQ(flag_.flag_of(dir_ / "g"), false);
  EXPECT_FALSE(platform::is_excluded_from_backup(dir_ / "g"));

  ASSERT_TRUE(make_private(dir_ / "g"));
  flag_.fail_set(true);
  auto kept = make_kept(dir_ / "g");
  ASSERT_FALSE(kept);
  EXPECT_EQ(kept.error().kind(), StoreError::Kind::FolderNotCreated);
  EXPECT_EQ(kept.error().cause(), (Cause{CauseKind::other, "the folder could not be put back into backups"}));
}

TEST_F(FolderTest, FailuresOfEachStepAreFolderNotCreated) {
  for (Op failing : {Op::mkdir, Op::chmod, Op::open}) {
    fsys::path folder = dir_ / ("f" + std::to_string(static_cast<int>(failing)));
    base::files::HookedFs hooked([&](Op op, std::string_view) { return op == failing ? ENOSPC : 0; });
    auto scoped = base::files::fs_seam().scoped(hooked);
    auto made = make_private(folder);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().kind(), StoreError::Kind::FolderNotCreated);
    EXPECT_TRUE(made.error().disk_full());
  }
  plant(dir_ / "file", "");
  EXPECT_EQ(make_private(dir_ / "file").error().kind(), StoreError::Kind::FolderNotCreated);
}

TEST_F(FolderTest, XattrBackendRoundTrips) {
  const auto host = platform::host_backup_flag();
  if (::setxattr(dir_.c_str(), "user.orlumo.probe", "1", 1, 0) != 0) {
    GTEST_SKIP() << "user extended attributes are not available here";
  }
  EXPECT_EQ(host->read_excluded(dir_), false);
  ASSERT_TRUE(host->set_excluded(dir_, true));
  EXPECT_EQ(host->read_excluded(dir_), true);
  char value[16] = {};
  ASSERT_EQ(::getxattr(dir_.c_str(), "user.xdg.robots.backup", value, sizeof value), 5);
  EXPECT_EQ(std::string(value), "false");
  ASSERT_TRUE(host->set_excluded(dir_, false));
  EXPECT_EQ(host->read_excluded(dir_), false);
}

TEST_F(FolderTest, UnlinkAndRemoveFolder) {
  EXPECT_TRUE(unlink(dir_ / "absent"));
  plant(dir_ / "f", "");
  EXPECT_TRUE(unlink(dir_ / "f"));
  EXPECT_FALSE(fsys::exists(dir_ / "f"));
  plant(dir_ / "g", "");
  {
    base::files::HookedFs hooked([](Op op, std::string_view) { return op == Op::unlink ? EBUSY : 0; });
    auto scoped = base::files::fs_seam().scoped(hooked);
    EXPECT_EQ(unlink(dir_ / "g").error().kind(), StoreError::Kind::StepScreenshotNotDeleted);
  }

  // A link inside goes as a link; the linked folder keeps what it holds.
  fsys::create_directories(dir_ / "outside");
  plant(dir_ / "outside" / "keep", "k");
  fsys::create_directories(dir_ / "tree" / "sub");
  plant(dir_ / "tree" / "sub" / "x", "");
  fsys::create_directory_symlink(dir_ / "outside", dir_ / "tree" / "link");
  EXPECT_EQ(remove_folder(dir_ / "tree"), true);
  EXPECT_FALSE(fsys::exists(dir_ / "tree"));
  EXPECT_EQ(slurp(dir_ / "outside" / "keep"), "k");
  EXPECT_EQ(remove_folder(dir_ / "tree"), false);  // already gone

  fsys::create_directory_symlink(dir_ / "outside", dir_ / "linked");
  EXPECT_EQ(remove_folder(dir_ / "linked"), true);
  EXPECT_EQ(slurp(dir_ / "outside" / "keep"), "k");
}

// ---- the library place

class PlaceTest : public StoreTest {};

TEST_F(PlaceTest, OnlyAnAbsoluteFolderIsNamed) {
  struct Case {
    std::string file;
    std::optional<fsys::path> place;
    const char* meaning;
  };
  const std::vector<Case> cases = {
      {R"({"folder": "/media/guides"})", fsys::path("/media/guides"), "absolute"},
      {R"({"folder": "/media/guides", "other": 1})", fsys::path("/media/guides"), "extra key ignored"},
      {R"({"folder": "media/guides"})", std::nullopt, "relative"},
      {R"({"folder": 3})", std::nullopt, "a number"},
      {R"({"place": "/media"})", std::nullopt, "no folder key"},
      {R"(not json)", std::nullopt, "not JSON"},
      {R"(["/media"])", std::nullopt, "not an object"},
  };
  for (const Case& c : cases) {
    plant(dir_ / "library-place.json", c.file);
    EXPECT_EQ(library_place(dir_), c.place) << c.meaning;
  }
  fsys::remove(dir_ / "library-place.json");
  EXPECT_EQ(library_place(dir_), std::nullopt);
}

// A place file that cannot be used is named in the log; past its cap not a byte is read.
TEST_F(PlaceTest, APlaceFileThatCannotBeUsedIsSaid) {
  recorder_core::own_files::testing::expect_said(
      dir_ / "library-place.json",
      recorder_core::own_files::testing::unusable_files(kPlaceFileMaxBytes, R"({"folder": "media/guides"})",
                                             "not a library folder"),
      "no library folder is chosen",
      [&](const std::string& meaning) { EXPECT_EQ(library_place(dir_), std::nullopt) << meaning; });
}

TEST_F(PlaceTest, SetWritesPrettyAndRemoves) {
  EXPECT_TRUE(set_library_place(dir_, std::nullopt));  // nothing to remove
  ASSERT_TRUE(set_library_place(dir_, fsys::path("/media/guides")));
  EXPECT_EQ(slurp(dir_ / "library-place.json"), "{\n  \"folder\": \"/media/guides\"\n}");
  EXPECT_EQ(mode_of(dir_ / "library-place.json"), 0600u);
  EXPECT_EQ(library_place(dir_), fsys::path("/media/guides"));
  ASSERT_TRUE(set_library_place(dir_, std::nullopt));
  EXPECT_FALSE(fsys::exists(dir_ / "library-place.json"));
}

TEST_F(PlaceTest, RefusalsLeaveTheOldFile) {
  ASSERT_TRUE(set_library_place(dir_, fsys::path("/media/guides")));
  struct Case {
    fsys::path folder;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {"media/guides", "the folder's path is not absolute"},
      {"/media/\xff", "the folder's name is not text"},
  };
  for (const Case& c : cases) {
    auto set = set_library_place(dir_, c.folder);
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error().kind(), StoreError::Kind::ScreenshotNotSaved);
    EXPECT_EQ(set.error().cause(), (Cause{CauseKind::invalid_input, c.cause}));
  }
  {
    base::files::HookedFs hooked([](Op op, std::string_view) { return op == Op::rename ? ENOSPC : 0; });
    auto scoped = base::files::fs_seam().scoped(hooked);
    auto set = set_library_place(dir_, fsys::path("/elsewhere"));
    ASSERT_FALSE(set);
    EXPECT_TRUE(set.error().disk_full());
  }
  EXPECT_EQ(library_place(dir_), fsys::path("/media/guides"));
}

// ---- guide accessors

class GuideTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    fsys::create_directories(dir_ / id_);
  }
  std::string id_ = "0123456789abcdef0123456789abcdef";
};

TEST_F(GuideTest, FolderNeedsAnIdAndADirectory) {
  EXPECT_EQ(guide_folder(dir_, id_), dir_ / id_);
  std::string upper = "0123456789ABCDEF0123456789ABCDEF";
  fsys::create_directories(dir_ / upper);
  EXPECT_EQ(guide_folder(dir_, upper), dir_ / upper);
  EXPECT_EQ(guide_folder(dir_, id_.substr(1)), std::nullopt);
  EXPECT_EQ(guide_folder(dir_, id_ + "0"), std::nullopt);
  std::string file_id(32, 'e');
  plant(dir_ / file_id, "");
  EXPECT_EQ(guide_folder(dir_, file_id), std::nullopt);
  std::string linked(32, 'c');
  fsys::create_directory_symlink(dir_ / id_, dir_ / linked);
  EXPECT_EQ(guide_folder(dir_, linked), dir_ / linked);  // the user's own layout
  EXPECT_EQ(guide_folder(dir_, "../" + id_.substr(3)), std::nullopt);
}

TEST_F(GuideTest, FrameIsARegularFileNamedAsAFrame) {
  plant(dir_ / id_ / "step-000001.webp", "w");
  plant(dir_ / id_ / "manifest.json", manifest_text());
  plant(dir_ / "step-000002.webp", "outside");
  fsys::create_symlink(dir_ / "step-000002.webp", dir_ / id_ / "step-000002.webp");
  EXPECT_EQ(guide_frame(dir_, id_, "step-000001.webp"), dir_ / id_ / "step-000001.webp");
  EXPECT_EQ(guide_frame(dir_, id_, "step-000002.webp"), std::nullopt) << "a linked frame";
  EXPECT_EQ(guide_frame(dir_, id_, "step-000003.webp"), std::nullopt) << "missing";
  EXPECT_EQ(guide_frame(dir_, id_, "manifest.json"), std::nullopt);
  EXPECT_EQ(guide_frame(dir_, id_, "../step-000002.webp"), std::nullopt);
  EXPECT_EQ(guide_frame(dir_, id_, "x/step-000001.webp"), std::nullopt);
}

TEST_F(GuideTest, ManifestAndSavedAt) {
  auto missing = guide_manifest(dir_, std::string(32, 'f'));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), StoreError::Kind::StepsNotSaved);
  EXPECT_EQ(missing.error().cause(), (Cause{CauseKind::not_found, "no such guide"}));
  auto unread = guide_manifest(dir_, id_);
  ASSERT_FALSE(unread);
  EXPECT_EQ(unread.error().cause()->kind, CauseKind::not_found);
  EXPECT_EQ(guide_saved_at(dir_, id_), std::nullopt) << "no manifest";

  plant(dir_ / id_ / "manifest.json", manifest_text());
  auto read = guide_manifest(dir_, id_);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->first, dir_ / id_);
  EXPECT_EQ(read->second, manifest_text());

  struct Case {
    struct timespec time;
    std::optional<std::uint64_t> ms;
    const char* meaning;
  };
  const std::vector<Case> cases = {
      {{1700000000, 999999999}, 1700000000999u, "nanoseconds round down"},
      {{0, 1500000}, 1u, "just after the epoch"},
      {{-1, 0}, std::nullopt, "before the epoch"},
  };
  for (const Case& c : cases) {
    struct timespec times[2] = {c.time, c.time};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ / id_ / "manifest.json").c_str(), times, 0), 0);
    EXPECT_EQ(guide_saved_at(dir_, id_), c.ms) << c.meaning;
  }
}

}  // namespace
}  // namespace recorder_core::session::store
