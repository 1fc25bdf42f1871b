#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "base/testing/expected.hpp"
#include "recorder_core/session/store.hpp"
#include "recorder_core/session/store/internal/posix.hpp"
#include "recorder_core/session/store/internal/test_support.hpp"

namespace recorder_core::session::store {
namespace {

using base::files::Op;
using base::testing::HoldsValue;
using testing::manifest_text;
using testing::plant;
using testing::slurp;
namespace fsys = std::filesystem;

std::string state_of(const FolderState& held) {
  struct Name {
    std::string operator()(const InUse&) const { return "inUse"; }
    std::string operator()(const NoManifest&) const { return "noManifest"; }
    std::string operator()(const Discarded&) const { return "discarded"; }
    std::string operator()(const Readable&) const { return "readable"; }
    std::string operator()(const Unreadable& u) const {
      return std::string("unreadable:") + std::string(manifest::code(u.reason));
    }
  };
  return std::visit(Name{}, held);
}

class HoldsTest : public testing::StoreTest {
 protected:
  // A recording folder under the root, with a manifest when given.
  fsys::path recording(std::string_view id, std::optional<std::string> manifest = std::nullopt) {
    fsys::path folder = root() / id;
    fsys::create_directories(folder);
    if (manifest) plant(folder / "manifest.json", *manifest);
    return folder;
  }
  fsys::path root() { return dir_ / "sessions.noindex"; }

  const std::string a_ = std::string(32, 'a');
  const std::string b_ = std::string(32, 'b');
  const std::string c_ = std::string(32, 'c');
  const std::string d_ = std::string(32, 'd');
};

TEST_F(HoldsTest, ProbeWithoutLockFileCreatesNothing) {
  fsys::path folder = recording(a_);
  EXPECT_FALSE(posix::is_held(folder / ".lock"));
  EXPECT_FALSE(fsys::exists(folder / ".lock"));
}

TEST_F(HoldsTest, HoldIsSeenByThisProcessAndReleasedByClosing) {
  fsys::path folder = recording(a_, manifest_text());
  {
    auto hold = posix::hold_directory(folder / ".lock");
    ASSERT_TRUE(hold);
    struct stat st {};
    ASSERT_EQ(::lstat((folder / ".lock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_TRUE(posix::is_held(folder / ".lock"));
    EXPECT_EQ(state_of(held_in(folder)), "inUse");
    EXPECT_FALSE(posix::hold_directory(folder / ".lock")) << "a second take fails";
    posix::Hold moved = std::move(*hold);
    EXPECT_TRUE(posix::is_held(folder / ".lock"));
  }
  EXPECT_FALSE(posix::is_held(folder / ".lock"));
  EXPECT_EQ(state_of(held_in(folder)), "readable");
  EXPECT_TRUE(fsys::exists(folder / ".lock")) << "the lock file stays";
}

TEST_F(HoldsTest, UnopenableLockFileIsInUse) {
  fsys::path folder = recording(a_, manifest_text());
  plant(folder / ".lock", "");
  const std::string lock = (folder / ".lock").string();
  base::files::HookedFs hooked(
      [&](Op op, std::string_view path) { return op == Op::open && path == lock ? EACCES : 0; });
  auto scoped = base::files::fs_seam().scoped(hooked);
  EXPECT_TRUE(posix::is_held(lock));
  EXPECT_EQ(state_of(held_in(folder)), "inUse");
  EXPECT_FALSE(posix::hold_directory(lock));
}

TEST_F(HoldsTest, LinkedLockFileIsHeldAndNeverOpened) {
  fsys::path folder = recording(a_);
  plant(dir_ / "target", "precious");
  fsys::create_symlink(dir_ / "target", folder / ".lock");
  EXPECT_FALSE(posix::hold_directory(folder / ".lock"));
  EXPECT_TRUE(posix::is_held(folder / ".lock"));
  EXPECT_EQ(slurp(dir_ / "target"), "precious");
}

TEST_F(HoldsTest, StatesOfFolders) {
  struct Case {
    std::optional<std::string> manifest;
    std::string state;
    const char* meaning;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "noManifest", "no manifest"},
      {manifest_text(), "readable", "finished"},
      {manifest_text("null"), "readable", "still running"},
      {manifest_text(R"({"how": "stopped", "because": "diskFull"})"), "readable", "stopped"},
      {manifest_text(R"({"how": "discarded"})"), "discarded", "discarded"},
      {manifest_text("{\"how\": \"finished\"}", 4), "unreadable:newer", "a newer version"},
      {manifest_text("{\"how\": \"finished\"}", 0), "unreadable:damaged", "version 0"},
      {manifest_text(R"({"how": "ended"})"), "unreadable:damaged", "an unknown end"},
      {std::string("not json"), "unreadable:damaged", "not JSON"},
  };
  for (const Case& c : cases) {
    std::string id = random_id();
    EXPECT_EQ(state_of(held_in(recording(id, c.manifest))), c.state) << c.meaning;
  }
  fsys::path folder = recording(a_, manifest_text());
  const std::string file = (folder / "manifest.json").string();
  base::files::HookedFs hooked(
      [&](Op op, std::string_view path) { return op == Op::read && path == file ? EIO : 0; });
  auto scoped = base::files::fs_seam().scoped(hooked);
  EXPECT_EQ(state_of(held_in(folder)), "unreadable:damaged") << "a read failure";
}

TEST_F(HoldsTest, RecordingsUnderListsReadableAndUnreadableSorted) {
  EXPECT_TRUE(recordings_under(root()).empty()) << "missing root";
  recording(c_, manifest_text());
  recording(a_, manifest_text("{\"how\": \"finished\"}", 4));
  recording(d_, "not json");
  recording(b_);  // no manifest
  recording(std::string(32, 'e'), manifest_text(R"({"how": "discarded"})"));
  fsys::path held = recording(std::string(32, 'f'), manifest_text());
  recording("notanid", manifest_text());
  fsys::create_directory_symlink(root() / c_, root() / std::string(32, '9'));
  auto hold = posix::hold_directory(held / ".lock");
  ASSERT_TRUE(hold);

  auto listed = recordings_under(root());
  std::vector<std::pair<fsys::path, std::string>> got;
  for (auto& [path, state] : listed) got.emplace_back(path, state_of(state));
  EXPECT_EQ(got, (std::vector<std::pair<fsys::path, std::string>>{
                     {root() / a_, "unreadable:newer"},
                     {root() / c_, "readable"},
                     {root() / d_, "unreadable:damaged"},
                 }));

  auto guides = guides_in(root());
  ASSERT_EQ(guides.size(), 3u);
  EXPECT_EQ(guides[0].first, a_);
  EXPECT_EQ(guide_held(root(), c_).has_value(), true);
  EXPECT_EQ(state_of(*guide_held(root(), b_)), "noManifest");
  EXPECT_EQ(guide_held(root(), std::string(32, '0')), std::nullopt);
}

TEST_F(HoldsTest, SweepRemovesOnlyStaleRecordingFolders) {
  EXPECT_EQ(sweep_stale(root(), std::nullopt), 0u) << "missing root";

  fsys::path kept = recording(a_);
  fsys::path held = recording(b_);
  fsys::path readable = recording(c_, manifest_text());
  fsys::path upper = recording("DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD");
  fsys::path discarded = recording(std::string(32, 'e'), manifest_text(R"({"how": "discarded"})"));
  fsys::path odd = recording("not-a-recording");
  plant(root() / std::string(32, '1'), "a file");
  fsys::path outside = dir_ / "outside";
  fsys::create_directories(outside);
  plant(outside / "keep", "k");
  fsys::create_directory_symlink(outside, root() / std::string(32, '2'));
  auto hold = posix::hold_directory(held / ".lock");
  ASSERT_TRUE(hold);

  EXPECT_THAT(sweep_stale(root(), kept), HoldsValue(2u));
  EXPECT_FALSE(fsys::exists(upper));
  EXPECT_FALSE(fsys::exists(discarded));
  for (const fsys::path& stays : {kept, held, readable, odd}) EXPECT_TRUE(fsys::is_directory(stays)) << stays;
  EXPECT_TRUE(fsys::is_regular_file(root() / std::string(32, '1')));
  EXPECT_TRUE(fsys::is_symlink(root() / std::string(32, '2')));
  EXPECT_EQ(slurp(outside / "keep"), "k");
}

TEST_F(HoldsTest, SweepTriesEveryEntryAndReportsTheFirstError) {
  fsys::path first = recording(a_);
  fsys::path second = recording(b_);
  fsys::path third = recording(c_);
  base::files::HookedFs hooked([&](Op op, std::string_view path) {
    if (op == Op::rmdir && path == first.string()) return EBUSY;
    if (op == Op::rmdir && path == third.string()) return EIO;
    return 0;
  });
  auto scoped = base::files::fs_seam().scoped(hooked);
  auto swept = sweep_stale(root(), std::nullopt);
  ASSERT_FALSE(swept);
  EXPECT_EQ(swept.error().kind(), StoreError::Kind::LeftoversNotDeleted);
  EXPECT_EQ(swept.error().cause(), Cause::of_errno(EBUSY));
  EXPECT_FALSE(fsys::exists(second));

  base::files::HookedFs unlistable(
      [&](Op op, std::string_view path) { return op == Op::list && path == root().string() ? EACCES : 0; });
  auto scoped_list = base::files::fs_seam().scoped(unlistable);
  EXPECT_EQ(sweep_stale(root(), std::nullopt).error().cause()->kind, CauseKind::permission_denied);
}

TEST_F(HoldsTest, MarkDiscarded) {
  fsys::path valid = recording(a_, manifest_text());
  mark_discarded(valid);
  EXPECT_EQ(state_of(held_in(valid)), "discarded");
  EXPECT_FALSE(fsys::exists(valid / ".manifest.json.part"));

  fsys::path damaged = recording(b_, "not json");
  mark_discarded(damaged);
  EXPECT_FALSE(fsys::exists(damaged / "manifest.json"));
  EXPECT_EQ(state_of(held_in(damaged)), "noManifest");

  fsys::path newer = recording(c_, manifest_text("null", 4));
  mark_discarded(newer);
  EXPECT_EQ(state_of(held_in(newer)), "noManifest") << "a newer file is never rewritten";

  fsys::path target = dir_ / "elsewhere";
  fsys::create_directories(target);
  plant(target / "manifest.json", manifest_text());
  fsys::path linked = root() / d_;
  fsys::create_directory_symlink(target, linked);
  mark_discarded(linked);
  EXPECT_EQ(slurp(target / "manifest.json"), manifest_text()) << "never marked through a link";
}

TEST_F(HoldsTest, DeleteGuide) {
  fsys::path library = dir_ / "library.noindex";
  fsys::create_directories(library);
  EXPECT_TRUE(delete_guide(library, a_)) << "unknown id";
  EXPECT_TRUE(delete_guide(library, "not an id"));

  fsys::path guide = library / a_;
  fsys::create_directories(guide);
  plant(guide / "manifest.json", manifest_text());
  plant(guide / "step-000001.webp", "w");
  fsys::path stuck = library / b_;
  fsys::create_directories(stuck);
  plant(stuck / "manifest.json", manifest_text());
  ASSERT_TRUE(delete_guide(library, a_));
  EXPECT_FALSE(fsys::exists(guide));

  base::files::HookedFs hooked(
      [&](Op op, std::string_view path) { return op == Op::rmdir && path == stuck.string() ? EBUSY : 0; });
  auto scoped = base::files::fs_seam().scoped(hooked);
  auto deleted = delete_guide(library, b_);
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().kind(), StoreError::Kind::ScreenshotsNotDeleted);
  EXPECT_TRUE(guides_in(library).empty()) << "a half-deleted guide is no longer listed";
}

TEST_F(HoldsTest, DeletingALinkedGuideLeavesItsTargetAlone) {
  fsys::path library = dir_ / "library.noindex";
  fsys::path target = dir_ / "elsewhere";
  fsys::create_directories(library);
  fsys::create_directories(target);
  plant(target / "manifest.json", manifest_text());
  plant(target / "step-000001.webp", "w");
  fsys::create_directory_symlink(target, library / a_);
  ASSERT_TRUE(delete_guide(library, a_));
  EXPECT_FALSE(fsys::exists(fsys::symlink_status(library / a_)));
  EXPECT_EQ(slurp(target / "manifest.json"), manifest_text());
  EXPECT_TRUE(fsys::exists(target / "step-000001.webp"));
}

TEST_F(HoldsTest, RecordingNamed) {
  struct Case {
    fsys::path folder;
    std::optional<std::string> id;
    const char* meaning;
  };
  const fsys::path r = root();
  const std::vector<Case> cases = {
      {r / a_, a_, "directly under the root"},
      {fsys::path(r.string() + "//" + a_ + "/"), a_, "doubled and trailing separators"},
      {r / "." / a_, a_, "a dot component"},
      {r / "ABCDEF0123456789ABCDEF0123456789", std::string("ABCDEF0123456789ABCDEF0123456789"), "upper case"},
      {r / "abc", std::nullopt, "not 32 digits"},
      {dir_ / "other" / a_, std::nullopt, "under another root"},
      {r / "x" / ".." / a_, std::nullopt, "dot-dot is not resolved"},
      {r / a_ / "..", std::nullopt, "no last component"},
      {fsys::path("/"), std::nullopt, "a root"},
  };
  for (const Case& c : cases) {
    auto named = recording_named(r, c.folder);
    if (c.id) {
      EXPECT_EQ(named, *c.id) << c.meaning;
    } else {
      ASSERT_FALSE(named) << c.meaning;
      EXPECT_EQ(named.error().kind(), StoreError::Kind::ScreenshotNotSaved);
      EXPECT_EQ(named.error().cause(), (Cause{CauseKind::invalid_input, "not a recording's folder"}))
          << c.meaning;
    }
  }
}

TEST_F(HoldsTest, ThrowAwayCopyOnlyUnderTheRoot) {
  fsys::path copy = recording(a_, manifest_text());
  fsys::path elsewhere = dir_ / "elsewhere" / b_;
  fsys::create_directories(elsewhere);
  plant(elsewhere / "manifest.json", manifest_text());
  throw_away_copy(root(), copy);
  throw_away_copy(root(), elsewhere);
  EXPECT_FALSE(fsys::exists(copy));
  EXPECT_EQ(slurp(elsewhere / "manifest.json"), manifest_text());
}

TEST(FreeBytes, Cases) {
  EXPECT_TRUE(posix::free_bytes(::testing::TempDir()).has_value());
  EXPECT_EQ(posix::free_bytes("/no/such/path/here"), std::nullopt);
  EXPECT_EQ(posix::free_bytes(std::string("/tmp\0x", 6)), std::nullopt);
}

TEST(FreeBytes, AvailableBlocksTimesFragmentSize) {
  struct Case {
    const char* why;
    std::optional<std::uint64_t> blocks;
    std::uint64_t fragment;
    std::optional<std::uint64_t> want;
  };
  const std::vector<Case> cases = {
      {"blocks of 4 KiB", 262144, 4096, 1073741824},
      {"nothing free", 0, 4096, 0},
      {"the largest product that fits", 1ULL << 62, 2, 1ULL << 63},
      {"a product past 64 bits", 1ULL << 62, 4, std::nullopt},
      {"the volume cannot be read", std::nullopt, 4096, std::nullopt},
  };
  for (const auto& c : cases) {
    testing::FreeSpaceFs fs(c.blocks, c.fragment);
    auto scoped = base::files::fs_seam().scoped(fs);
    EXPECT_EQ(posix::free_bytes(::testing::TempDir()), c.want) << c.why;
  }
}

}  // namespace
}  // namespace recorder_core::session::store
