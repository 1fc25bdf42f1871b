#include "base/files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "base/testing/scratch.hpp"

namespace {

namespace fsys = std::filesystem;
using base::files::Op;
using base::test_files::names_in;
using base::test_files::plant;
using base::test_files::slurp;


std::string pattern(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return s;
}

class FilesTest : public base::test_files::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    target_ = dir_ / "notes.json";
    temp_ = dir_ / "notes.json.part";
  }

  fsys::path target_;
  fsys::path temp_;
};

// Records every call and fails the first `op` on `path` with `error` (0: fails none).
struct Injector {
  Injector(Op op, std::string path, int error) : op(op), path(std::move(path)), error(error) {}

  Op op;
  std::string path;
  int error;
  std::mutex mutex;
  std::vector<std::pair<Op, std::string>> calls;
  bool fired = false;

  base::files::HookedFs::Hook hook() {
    return [this](Op call, std::string_view at) {
      std::lock_guard lock(mutex);
      calls.emplace_back(call, std::string(at));
      if (call == op && at == path && error != 0 && !fired) {
        fired = true;
        return error;
      }
      return 0;
    };
  }
  int count(Op call, const std::string& at) {
    std::lock_guard lock(mutex);
    return static_cast<int>(std::count(calls.begin(), calls.end(), std::make_pair(call, at)));
  }
};

TEST_F(FilesTest, WritesNewAndReplacesOld) {
  ASSERT_TRUE(base::files::write_whole(target_, "first"));
  EXPECT_EQ(slurp(target_), "first");
  ASSERT_TRUE(base::files::write_whole(target_, ""));
  EXPECT_EQ(slurp(target_), "");
  std::string big = pattern(3 * 65536 + 17);
  ASSERT_TRUE(base::files::write_whole(target_, big));
  EXPECT_EQ(slurp(target_), big);
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"notes.json"});
}

TEST_F(FilesTest, FailureAtEachStepKeepsOldFileAndLeavesNoTemporary) {
  struct Case {
    const char* meaning;
    Op op;
    int error;
    bool on_temp;  // else on the target
    base::files::WriteOptions options;
  };
  base::files::WriteOptions synced;
  synced.sync_file = true;
  base::files::WriteOptions with_mode;
  with_mode.mode = 0600;
  const std::vector<Case> cases = {
      {"temporary cannot be created", Op::open, EACCES, true, {}},
      {"disk full while writing", Op::write, ENOSPC, true, {}},
      {"file sync fails", Op::fsync, EIO, true, synced},
      {"close reports a deferred write error", Op::close, EIO, true, {}},
      {"rename refused", Op::rename, EACCES, true, {}},
      {"rename across devices", Op::rename, EXDEV, true, {}},
      {"mode cannot be applied", Op::chmod, EPERM, true, with_mode},
  };
  const std::string old = pattern(1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    plant(target_, old);
    Injector injector{c.op, c.on_temp ? temp_.string() : target_.string(), c.error};
    base::files::HookedFs hooked(injector.hook());
    auto scoped = base::files::fs_seam().scoped(hooked);
    auto written = base::files::write_whole(target_, pattern(200000), c.options);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), std::error_code(c.error, std::generic_category()));
    EXPECT_EQ(written.error().category(), std::generic_category());
    EXPECT_TRUE(injector.fired);
    EXPECT_EQ(slurp(target_), old);
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"notes.json"});
  }
}

TEST_F(FilesTest, CrossDeviceRenameIsExdev) {
  Injector injector{Op::rename, temp_.string(), EXDEV};
  base::files::HookedFs hooked(injector.hook());
  auto scoped = base::files::fs_seam().scoped(hooked);
  auto written = base::files::write_whole(target_, "new");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), std::errc::cross_device_link);
  EXPECT_FALSE(fsys::exists(target_));
  EXPECT_TRUE(names_in(dir_).empty());
}

TEST_F(FilesTest, FolderSyncFailureAfterRenameIsIgnored) {
  struct Case {
    const char* meaning;
    Op op;
    int error;
  };
  const std::vector<Case> cases = {
      {"folder cannot be opened", Op::open, EACCES},
      {"folder sync fails", Op::fsync, EIO},
      {"folder close fails", Op::close, EIO},
  };
  base::files::WriteOptions options;
  options.sync_folder = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    plant(target_, "old");
    Injector injector{c.op, dir_.string(), c.error};
    base::files::HookedFs hooked(injector.hook());
    auto scoped = base::files::fs_seam().scoped(hooked);
    EXPECT_TRUE(base::files::write_whole(target_, "new", options));
    EXPECT_TRUE(injector.fired);
    EXPECT_EQ(slurp(target_), "new");
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"notes.json"});
  }
}

TEST_F(FilesTest, SyncOptionsSyncFileAndFolder) {
  struct Case {
    bool sync_file;
    bool sync_folder;
  };
  const std::vector<Case> cases = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "file " << c.sync_file << " folder " << c.sync_folder);
    Injector injector{Op::fsync, "", 0};
    base::files::HookedFs hooked(injector.hook());
    auto scoped = base::files::fs_seam().scoped(hooked);
    base::files::WriteOptions options;
    options.sync_file = c.sync_file;
    options.sync_folder = c.sync_folder;
    ASSERT_TRUE(base::files::write_whole(target_, "bytes", options));
    EXPECT_EQ(injector.count(Op::fsync, temp_.string()), c.sync_file ? 1 : 0);
    EXPECT_EQ(injector.count(Op::fsync, dir_.string()), c.sync_folder ? 1 : 0);
  }
}

TEST_F(FilesTest, InterruptedCallsAreRepeated) {
  // EINTR on the first write and on the first two file syncs: the write still lands.
  int writes_refused = 0;
  int syncs_refused = 0;
  base::files::HookedFs hooked([&](Op op, std::string_view) {
    if (op == Op::write && writes_refused < 1) return ++writes_refused, EINTR;
    if (op == Op::fsync && syncs_refused < 2) return ++syncs_refused, EINTR;
    return 0;
  });
  auto scoped = base::files::fs_seam().scoped(hooked);
  base::files::WriteOptions options;
  options.sync_file = true;
  ASSERT_TRUE(base::files::write_whole(target_, "through", options));
  EXPECT_EQ(writes_refused, 1);
  EXPECT_EQ(syncs_refused, 2);
  EXPECT_EQ(slurp(target_), "through");
}

TEST_F(FilesTest, PlantedLinkAtTemporaryIsNeverFollowed) {
  struct Case {
    const char* meaning;
    bool victim_exists;
  };
  const std::vector<Case> cases = {{"link to a victim file", true}, {"dangling link", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    fsys::path victim = dir_ / "victim";
    fsys::remove(victim);
    if (c.victim_exists) plant(victim, "victim bytes");
    fsys::remove(temp_);
    ASSERT_EQ(::symlink(victim.c_str(), temp_.c_str()), 0);
    ASSERT_TRUE(base::files::write_whole(target_, "new contents"));
    EXPECT_EQ(slurp(target_), "new contents");
    if (c.victim_exists) {
      EXPECT_EQ(slurp(victim), "victim bytes");
    } else {
      EXPECT_FALSE(fsys::exists(fsys::symlink_status(victim)));
    }
    struct stat st {};
    EXPECT_NE(::lstat(temp_.c_str(), &st), 0);
  }
}

TEST_F(FilesTest, StaleTemporaryIsReplaced) {
  struct Case {
    const char* meaning;
    std::string prefix;
    std::string suffix;
    std::string temp_name;
  };
  const std::vector<Case> cases = {
      {"default suffix", "", ".part", "notes.json.part"},
      {"own suffix", "", ".partial", "notes.json.partial"},
      {"hidden with prefix", ".", ".part", ".notes.json.part"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    plant(target_, "old");
    plant(dir_ / c.temp_name, "stale half-written bytes that are longer");
    base::files::WriteOptions options;
    options.temp_prefix = c.prefix;
    options.temp_suffix = c.suffix;
    ASSERT_TRUE(base::files::write_whole(target_, "new", options));
    EXPECT_EQ(slurp(target_), "new");
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"notes.json"});
  }
}

TEST_F(FilesTest, StaleTemporaryThatCannotBeRemovedIsTheError) {
  plant(target_, "old");
  plant(temp_, "stale");
  Injector injector{Op::unlink, temp_.string(), EACCES};
  base::files::HookedFs hooked(injector.hook());
  auto scoped = base::files::fs_seam().scoped(hooked);
  auto written = base::files::write_whole(target_, "new");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), std::errc::permission_denied);
  EXPECT_EQ(slurp(target_), "old");
}

TEST_F(FilesTest, ModeIsApplied) {
  struct Case {
    const char* meaning;
    std::optional<mode_t> mode;
    mode_t umask;
    mode_t expected;
  };
  const std::vector<Case> cases = {
      {"private file", 0600, 022, 0600},
      {"given mode is exact despite the umask", 0644, 077, 0644},
      {"default is 0666 less the umask", std::nullopt, 022, 0644},
      {"default under a strict umask", std::nullopt, 077, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    mode_t previous = ::umask(c.umask);
    base::files::WriteOptions options;
    options.mode = c.mode;
    auto written = base::files::write_whole(target_, "bytes", options);
    ::umask(previous);
    ASSERT_TRUE(written);
    struct stat st {};
    ASSERT_EQ(::stat(target_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.expected);
  }
}

TEST_F(FilesTest, TargetsWithoutAFileNameAreRefused) {
  const std::vector<fsys::path> targets = {"", "/", dir_ / "", dir_ / "..", dir_ / ".", "..", "."};
  for (const fsys::path& target : targets) {
    SCOPED_TRACE(target.string());
    Injector injector{Op::open, "", 0};
    base::files::HookedFs hooked(injector.hook());
    auto scoped = base::files::fs_seam().scoped(hooked);
    auto written = base::files::write_whole(target, "bytes");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), std::errc::invalid_argument);
    EXPECT_TRUE(injector.calls.empty());
    auto writer = base::files::WholeWriter::open(target);
    ASSERT_FALSE(writer);
    EXPECT_EQ(writer.error(), std::errc::invalid_argument);
  }
  EXPECT_TRUE(names_in(dir_).empty());
}

TEST_F(FilesTest, WriterStreamsManyChunksAndBuffersSmallOnes) {
  plant(target_, "old");
  Injector injector{Op::write, "", 0};
  base::files::HookedFs hooked(injector.hook());
  auto scoped = base::files::fs_seam().scoped(hooked);
  auto writer = base::files::WholeWriter::open(target_);
  ASSERT_TRUE(writer);
  std::string expected;
  // Tiny chunks, then sizes around and above the buffer, then tiny again.
  const std::vector<std::size_t> sizes = {1, 1, 3, 65535, 1, 65536, 200000, 7, 65536 * 2 + 5, 2};
  for (int round = 0; round < 3; ++round) {
    for (std::size_t size : sizes) {
      std::string chunk = pattern(size + round);
      ASSERT_TRUE(writer->write(chunk));
      expected += chunk;
    }
  }
  for (int i = 0; i < 10000; ++i) {
    ASSERT_TRUE(writer->write("x"));
    expected += 'x';
  }
  EXPECT_EQ(slurp(target_), "old");  // nothing visible before the commit
  ASSERT_TRUE(writer->commit());
  EXPECT_EQ(slurp(target_), expected);
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"notes.json"});
  // Buffered: far fewer system calls than chunks (10030 chunks, about 1.5 MB).
  EXPECT_LT(injector.count(Op::write, temp_.string()), 60);
  EXPECT_EQ(writer->write("late").error(), std::errc::bad_file_descriptor);
  EXPECT_EQ(writer->commit().error(), std::errc::bad_file_descriptor);
}

TEST_F(FilesTest, DroppedWriterLeavesOldTargetAndNoTemporary) {
  plant(target_, "old");
  {
    auto writer = base::files::WholeWriter::open(target_);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->write(pattern(300000)));
    EXPECT_TRUE(fsys::exists(temp_));
  }
  EXPECT_EQ(slurp(target_), "old");
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"notes.json"});
}

TEST_F(FilesTest, MovedWriterCleansUpOnceAndCommitsFromItsNewHome) {
  auto opened = base::files::WholeWriter::open(target_);
  ASSERT_TRUE(opened);
  base::files::WholeWriter writer = std::move(*opened);
  EXPECT_EQ(opened->write("x").error(), std::errc::bad_file_descriptor);
  ASSERT_TRUE(writer.write("moved"));
  auto other = base::files::WholeWriter::open(dir_ / "other");
  ASSERT_TRUE(other);
  ASSERT_TRUE(other->write("discarded"));
  *other = std::move(writer);  // the other writer's temporary goes
  ASSERT_TRUE(other->commit());
  EXPECT_EQ(slurp(target_), "moved");
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"notes.json"});
}

TEST_F(FilesTest, WriterFailureMidStreamRemovesTemporaryAndSticks) {
  plant(target_, "old");
  int writes = 0;
  base::files::HookedFs hooked(
      [&](Op op, std::string_view) { return op == Op::write && ++writes == 3 ? EIO : 0; });
  auto scoped = base::files::fs_seam().scoped(hooked);
  auto writer = base::files::WholeWriter::open(target_);
  ASSERT_TRUE(writer);
  std::expected<void, std::error_code> result;
  for (int i = 0; i < 10 && result; ++i) result = writer->write(pattern(100000));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), std::errc::io_error);
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"notes.json"});
  EXPECT_EQ(writer->write("more").error(), std::errc::io_error);
  EXPECT_EQ(writer->commit().error(), std::errc::io_error);
  EXPECT_EQ(slurp(target_), "old");
}

TEST_F(FilesTest, HookMayHoldAWriteUnderWay) {
  plant(target_, "old");
  std::mutex mutex;
  std::condition_variable changed;
  bool writing = false;
  bool release = false;
  base::files::HookedFs hooked([&](Op op, std::string_view path) {
    if (op == Op::write && path == temp_.string()) {
      std::unique_lock lock(mutex);
      writing = true;
      changed.notify_all();
      changed.wait(lock, [&] { return release; });
    }
    return 0;
  });
  auto scoped = base::files::fs_seam().scoped(hooked);
  std::thread writer([&] { EXPECT_TRUE(base::files::write_whole(target_, "new")); });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return writing; });
  }
  EXPECT_EQ(slurp(target_), "old");
  EXPECT_TRUE(fsys::exists(temp_));
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  writer.join();
  EXPECT_EQ(slurp(target_), "new");
}

TEST_F(FilesTest, HookSeesDescriptorPaths) {
  Injector injector{Op::open, "", 0};
  base::files::HookedFs hooked(injector.hook());
  auto scoped = base::files::fs_seam().scoped(hooked);
  const auto fs = base::files::fs();
  int fd = fs->open(target_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(fs->write(fd, "ab", 2), 2);
  ASSERT_EQ(fs->fsync(fd), 0);
  ASSERT_EQ(fs->flock(fd, LOCK_EX), 0);
  ASSERT_EQ(fs->fchmod(fd, 0600), 0);
  ASSERT_EQ(fs->close(fd), 0);
  const std::string p = target_.string();
  const std::vector<std::pair<Op, std::string>> expected = {{Op::open, p},  {Op::write, p}, {Op::fsync, p},
                                                            {Op::flock, p}, {Op::chmod, p}, {Op::close, p}};
  EXPECT_EQ(injector.calls, expected);
}

TEST_F(FilesTest, FailedCloseStillReleasesTheDescriptor) {
  Injector injector{Op::close, target_.string(), EIO};
  base::files::HookedFs hooked(injector.hook());
  auto scoped = base::files::fs_seam().scoped(hooked);
  int fd = base::files::fs()->open(target_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(base::files::fs()->close(fd), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

TEST_F(FilesTest, AScopedFsRestoresThePreviousOne) {
  const auto real = base::files::fs();
  base::files::HookedFs outer(nullptr);
  {
    auto a = base::files::fs_seam().scoped(outer);
    EXPECT_EQ(base::files::fs().get(), &outer);
    base::files::HookedFs inner(nullptr);
    {
      auto b = base::files::fs_seam().scoped(inner);
      EXPECT_EQ(base::files::fs().get(), &inner);
    }
    EXPECT_EQ(base::files::fs().get(), &outer);
  }
  EXPECT_EQ(base::files::fs(), real);
}

TEST_F(FilesTest, ReadWhole) {
  std::string big = pattern(5 * 65536 + 3);
  plant(target_, big);
  auto read = base::files::read_whole(target_);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, big);

  auto missing = base::files::read_whole(dir_ / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(missing.error().category(), std::generic_category());

  struct Case {
    const char* meaning;
    Op op;
    int error;
  };
  const std::vector<Case> cases = {{"open refused", Op::open, EACCES}, {"read fails", Op::read, EIO}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    Injector injector{c.op, target_.string(), c.error};
    base::files::HookedFs hooked(injector.hook());
    auto scoped = base::files::fs_seam().scoped(hooked);
    auto failed = base::files::read_whole(target_);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), std::error_code(c.error, std::generic_category()));
  }
}

TEST_F(FilesTest, ReadWholeWithoutFollowingRefusesALink) {
  plant(target_, "bytes");
  fsys::create_symlink(target_, dir_ / "link");
  EXPECT_EQ(*base::files::read_whole(dir_ / "link"), "bytes");
  auto refused = base::files::read_whole(dir_ / "link", base::files::Follow::no);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), std::errc::too_many_symbolic_link_levels);
  EXPECT_EQ(*base::files::read_whole(target_, base::files::Follow::no), "bytes");
}

// Odd files at a known name are refused at once: nothing blocks, nothing grows without bound.
TEST_F(FilesTest, ReadWholeTakesOnlyARegularFileUpToItsCap) {
  const auto fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fsys::create_symlink("/dev/zero", dir_ / "zero");
  const auto sparse = dir_ / "sparse";
  {
    std::ofstream out(sparse);
  }
  fsys::resize_file(sparse, std::uintmax_t{1} << 30);
  plant(target_, "12345");
  struct Case {
    const char* meaning;
    fsys::path path;
    std::uint64_t at_most;
    std::errc error;
  };
  const std::vector<Case> cases = {
      {"a FIFO with no writer", fifo, 1 << 20, std::errc::invalid_argument},
      {"a link to a device", dir_ / "zero", 1 << 20, std::errc::invalid_argument},
      {"a folder", dir_, 1 << 20, std::errc::invalid_argument},
      {"a sparse file past the cap", sparse, 4 << 20, std::errc::file_too_large},
      {"one byte past the cap", target_, 4, std::errc::file_too_large},
  };
  for (const Case& c : cases) {
    auto read = base::files::read_whole(c.path, {.at_most = c.at_most});
    ASSERT_FALSE(read) << c.meaning;
    EXPECT_EQ(read.error(), c.error) << c.meaning;
  }
  EXPECT_EQ(base::files::read_whole(target_, {.at_most = 5}).value(), "12345") << "exactly the cap";
  EXPECT_EQ(base::files::read_whole(target_, {.follow = base::files::Follow::no, .at_most = 5}).value(), "12345");
}

TEST_F(FilesTest, SyncFolderReportsEachFailingCall) {
  EXPECT_TRUE(base::files::sync_folder(dir_));
  auto missing = base::files::sync_folder(dir_ / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
  plant(target_, "");
  EXPECT_EQ(base::files::sync_folder(target_).error(), std::errc::not_a_directory);

  for (Op op : {Op::open, Op::fsync}) {
    Injector injector{op, dir_.string(), EIO};
    base::files::HookedFs hooked(injector.hook());
    auto scoped = base::files::fs_seam().scoped(hooked);
    auto failed = base::files::sync_folder(dir_);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), std::error_code(EIO, std::generic_category()));
  }
}

TEST_F(FilesTest, ListGivesSortedNames) {
  plant(dir_ / "b", "");
  plant(dir_ / "a", "");
  fsys::create_directory(dir_ / "c");
  auto names = base::files::fs()->list(dir_.c_str());
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (std::vector<std::string>{"a", "b", "c"}));
  auto missing = base::files::fs()->list((dir_ / "missing").c_str());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), ENOENT);

  Injector injector{Op::list, dir_.string(), EACCES};
  base::files::HookedFs hooked(injector.hook());
  auto scoped = base::files::fs_seam().scoped(hooked);
  auto refused = base::files::fs()->list(dir_.c_str());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), EACCES);
}

TEST_F(FilesTest, StatFollowsLinksWhereLstatDoesNot) {
  fsys::create_directory(dir_ / "real");
  fsys::create_directory_symlink(dir_ / "real", dir_ / "link");
  struct stat st {};
  ASSERT_EQ(base::files::fs()->stat((dir_ / "link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  ASSERT_EQ(base::files::fs()->lstat((dir_ / "link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  Injector injector{Op::stat, (dir_ / "link").string(), EIO};
  base::files::HookedFs hooked(injector.hook());
  auto scoped = base::files::fs_seam().scoped(hooked);
  EXPECT_NE(base::files::fs()->stat((dir_ / "link").c_str(), &st), 0);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(base::files::fs()->lstat((dir_ / "link").c_str(), &st), 0);
}

TEST_F(FilesTest, ExchangeSwapsTwoEntriesInOneStep) {
  fsys::create_directory(dir_ / "old");
  plant(dir_ / "old" / "manifest.json", "old");
  fsys::create_directory(dir_ / "new");
  plant(dir_ / "new" / "manifest.json", "new");
  plant(dir_ / "file", "a file");
  const auto fs = base::files::fs();
  if (fs->exchange((dir_ / "old").c_str(), (dir_ / "new").c_str()) != 0) {
    ASSERT_TRUE(errno == EINVAL || errno == ENOSYS) << errno;
    GTEST_SKIP() << "this file system cannot exchange entries";
  }
  EXPECT_EQ(slurp(dir_ / "old" / "manifest.json"), "new");
  EXPECT_EQ(slurp(dir_ / "new" / "manifest.json"), "old");
  ASSERT_EQ(fs->exchange((dir_ / "file").c_str(), (dir_ / "old").c_str()), 0) << "a file for a folder";
  EXPECT_EQ(slurp(dir_ / "old"), "a file");
  EXPECT_EQ(slurp(dir_ / "file" / "manifest.json"), "new");

  EXPECT_NE(fs->exchange((dir_ / "missing").c_str(), (dir_ / "new").c_str()), 0);
  EXPECT_EQ(errno, ENOENT) << "both names must be taken";
  EXPECT_EQ(slurp(dir_ / "new" / "manifest.json"), "old");

  Injector injector{Op::exchange, (dir_ / "new").string(), EINVAL};
  base::files::HookedFs hooked(injector.hook());
  auto scoped = base::files::fs_seam().scoped(hooked);
  EXPECT_NE(base::files::fs()->exchange((dir_ / "new").c_str(), (dir_ / "file").c_str()), 0);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(slurp(dir_ / "new" / "manifest.json"), "old") << "a refused exchange moves nothing";
  ASSERT_EQ(base::files::fs()->exchange((dir_ / "new").c_str(), (dir_ / "file").c_str()), 0);
  EXPECT_EQ(slurp(dir_ / "new" / "manifest.json"), "new");
  EXPECT_EQ(injector.count(Op::exchange, (dir_ / "new").string()), 2) << "seen by its first path";
}

TEST_F(FilesTest, StatvfsReadsTheVolumeAndCanBeMadeToFail) {
  struct statvfs st {};
  ASSERT_EQ(base::files::fs()->statvfs(dir_.c_str(), &st), 0);
  EXPECT_GT(st.f_frsize, 0u);

  Injector injector{Op::statvfs, dir_.string(), EIO};
  base::files::HookedFs hooked(injector.hook());
  auto scoped = base::files::fs_seam().scoped(hooked);
  EXPECT_NE(base::files::fs()->statvfs(dir_.c_str(), &st), 0);
  EXPECT_EQ(errno, EIO);
}

}  // namespace

TEST_F(FilesTest, WriterGathersUpToItsBufferSize) {
  Injector injector{Op::write, "", 0};
  base::files::HookedFs hooked(injector.hook());
  auto scoped = base::files::fs_seam().scoped(hooked);
  base::files::WriteOptions options;
  options.buffer_bytes = 8 * 1024;
  auto writer = base::files::WholeWriter::open(target_, options);
  ASSERT_TRUE(writer);
  const std::string chunk = pattern(1000);
  for (int i = 0; i < 80; ++i) ASSERT_TRUE(writer->write(chunk));  // 80 000 bytes
  ASSERT_TRUE(writer->commit());
  EXPECT_EQ(slurp(target_).size(), 80000u);
  // Eight 1000-byte chunks fill a buffer: ten writes, not two nor eighty.
  EXPECT_EQ(injector.count(Op::write, temp_.string()), 10);
}

TEST(FileErrorKind, ErrorNumbersReduceToTheirClass) {
  struct Case {
    int error;
    base::files::ErrorKind kind;
    std::string_view code;
  };
  using K = base::files::ErrorKind;
  const std::vector<Case> cases = {
      {ENOENT, K::not_found, "notFound"},
      {ENOTDIR, K::not_found, "notFound"},
      {EACCES, K::permission_denied, "permissionDenied"},
      {EEXIST, K::already_exists, "alreadyExists"},
      {EINVAL, K::invalid_input, "invalidInput"},
      {ENOSPC, K::storage_full, "storageFull"},
      {EROFS, K::read_only, "readOnly"},
      {EXDEV, K::cross_device, "crossDevice"},
      {EINTR, K::interrupted, "interrupted"},
      {EIO, K::other, "other"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::files::kind_of(std::error_code(c.error, std::generic_category())), c.kind) << c.error;
    EXPECT_EQ(base::files::code(c.kind), c.code);
  }
  EXPECT_EQ(base::files::kind_of(std::make_error_code(std::io_errc::stream)), K::other);
}
