#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "base/testing/expected.hpp"
#include "base/testing/scratch.hpp"
#include "pqz/read.hpp"
#include "pqz/testing/archives.hpp"
#include "pqz/testing/errors.hpp"
#include "pqz/write.hpp"

namespace pqz::write {
namespace {

namespace fsys = std::filesystem;
using base::files::Op;
using base::test_files::names_in;
using base::test_files::plant;
using base::test_files::slurp;
using base::testing::HoldsError;
using base::testing::HoldsValue;
using error::ErrorKind;
using error::WriteCode;
using testing::Buffer;

class WriteFileTest : public base::test_files::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    target_ = dir_ / "guide.pqz";
    part_ = dir_ / "guide.pqz.part";
  }

  std::expected<void, WriteError> write(std::span<const GuideInput> guides = {}) {
    return write_to_path(target_, guides, testing::creator(), {});
  }

  fsys::path target_;
  fsys::path part_;
};

TEST_F(WriteFileTest, WritesAnArchiveThatReads) {
  plant(target_, "old");
  ASSERT_THAT(write(), HoldsValue());
  auto source = read::FileSource::open(target_);
  ASSERT_THAT(source, HoldsValue());
  EXPECT_THAT(read::read(*source), HoldsValue());
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"guide.pqz"});
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(fsys::status(target_).permissions(), static_cast<fsys::perms>(0666 & ~mask));
}

TEST_F(WriteFileTest, TargetsWithoutANameCreateNothing) {
  for (const fsys::path& path : {fsys::path("/"), fsys::path(""), dir_ / ".."}) {
    SCOPED_TRACE(path.string());
    EXPECT_THAT(write_to_path(path, {}, testing::creator(), {}),
                HoldsError(WriteError::of_io(ErrorKind::invalid_input)));
  }
  EXPECT_TRUE(names_in(dir_).empty());
  EXPECT_FALSE(fsys::exists("/.part"));
}

TEST_F(WriteFileTest, StalePartFileAndPartLinkAreReplaced) {
  plant(part_, "stale");
  ASSERT_THAT(write(), HoldsValue());
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"guide.pqz"});

  // A link planted at the temporary name: removed itself, its target left alone.
  const fsys::path victim = dir_ / "victim";
  plant(victim, "keep me");
  fsys::create_symlink(victim, part_);
  ASSERT_THAT(write(), HoldsValue());
  EXPECT_EQ(slurp(victim), "keep me");
  EXPECT_FALSE(fsys::is_symlink(target_));
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"guide.pqz", "victim"}));
}

TEST_F(WriteFileTest, RefusalLeavesTargetAndNoPart) {
  plant(target_, "old");
  auto d = testing::guide(testing::guide_id('1'), 0);
  d.guide.title = "";
  std::vector<GuideInput> guides = {{d, {}, std::nullopt}};
  EXPECT_THAT(write(guides), HoldsError(::testing::Field(&WriteError::kind, WriteCode::GuideRefused)));
  EXPECT_EQ(slurp(target_), "old");
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"guide.pqz"});
}

TEST_F(WriteFileTest, MissingFolderIsNotFound) {
  EXPECT_THAT(write_to_path(dir_ / "nowhere" / "guide.pqz", {}, testing::creator(), {}),
              HoldsError(WriteError::of_io(ErrorKind::not_found)));
}

TEST_F(WriteFileTest, SystemCallFailuresLeaveTargetAndNoPart) {
  struct Case {
    std::string meaning;
    Op op;
    int error;
    ErrorKind kind;
  };
  const std::vector<Case> cases = {
      {"a write fails", Op::write, ENOSPC, ErrorKind::storage_full},
      {"the sync fails", Op::fsync, EIO, ErrorKind::other},
      {"the rename fails", Op::rename, EXDEV, ErrorKind::cross_device},
      {"the close fails", Op::close, EIO, ErrorKind::other},
  };
  const Buffer f = testing::webp(10, 8);
  std::vector<GuideInput> guides = {{testing::guide(testing::guide_id('1'), 1), {Bytes(f)}, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    plant(target_, "old");
    bool fired = false;
    base::files::HookedFs hooked([&](Op op, std::string_view path) {
      if (op == c.op && path == part_.string() && !fired) {
        fired = true;
        return c.error;
      }
      return 0;
    });
    auto scoped = base::files::fs_seam().scoped(hooked);
    EXPECT_THAT(write(guides), HoldsError(WriteError::of_io(c.kind)));
    EXPECT_EQ(slurp(target_), "old");
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"guide.pqz"});
  }
}

TEST_F(WriteFileTest, FolderSyncFailureStillSucceeds) {
  base::files::HookedFs hooked(
      [&](Op op, std::string_view path) { return op == Op::fsync && path == dir_.string() ? EIO : 0; });
  auto scoped = base::files::fs_seam().scoped(hooked);
  EXPECT_THAT(write(), HoldsValue());
  EXPECT_TRUE(fsys::exists(target_));
}

// ---- Independent readers

int run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string output_of(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

TEST_F(WriteFileTest, IndependentReadersTakeOurArchives) {
  // A missing tool fails here: it is part of what the build installs.
  for (const char* tool : {"/usr/bin/unzip", "/usr/bin/bsdtar", "/usr/bin/python3"}) {
    ASSERT_TRUE(fsys::exists(tool)) << tool << " is missing";
  }
  const Buffer f1 = testing::webp(10, 8, "one");
  const Buffer f2 = testing::webp(10, 8, "two");
  const Buffer cover = testing::webp(4, 4);
  const std::vector<std::vector<GuideInput>> archives = {
      {{testing::guide(testing::guide_id('1'), 2), {Bytes(f1), Bytes(f2)}, Bytes(cover)}},
      {{testing::guide(testing::guide_id('2'), 1), {Bytes(f1)}, std::nullopt},
       {testing::guide(testing::guide_id('3'), 0), {}, Bytes(cover)},
       {testing::guide(testing::guide_id('4'), 1), {Bytes(f2)}, std::nullopt}},
      {},
  };
  const fsys::path script = dir_ / "check.py";
  plant(script, R"(import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None, "testzip"
infos = z.infolist()
assert infos[0].filename == "mimetype" and infos[0].compress_type == zipfile.ZIP_STORED, "mimetype"
for i in infos:
    assert i.date_time == (1980, 1, 1, 0, 0, 0), i.date_time
    assert i.create_system == 3, i.create_system
    assert i.external_attr >> 16 == 0o100644, oct(i.external_attr >> 16)
    assert i.extra == b"" and i.comment == b"", i.filename
assert z.comment == b""
print("\n".join(i.filename for i in infos))
)");
  for (std::size_t k = 0; k < archives.size(); ++k) {
    SCOPED_TRACE(k);
    ASSERT_THAT(write_to_path(target_, archives[k], testing::creator(), {}), HoldsValue());
    // Our own order of names, from the central directory.
    std::string names;
    {
      const std::string bytes = slurp(target_);
      read::MemorySource source(directory::bytes_of(bytes));
      auto end = directory::end_record(source);
      ASSERT_THAT(end, HoldsValue());
      auto records = directory::central_records(source, *end);
      ASSERT_THAT(records, HoldsValue());
      for (const auto& r : *records) names += r.name + "\n";
    }
    const std::string path = target_.string();
    EXPECT_EQ(run("/usr/bin/unzip -tq '" + path + "' >/dev/null 2>&1"), 0);
    EXPECT_EQ(output_of("/usr/bin/bsdtar -tf '" + path + "' 2>&1"), names);
    EXPECT_EQ(output_of("/usr/bin/python3 '" + script.string() + "' '" + path + "' 2>&1"), names);
  }
}

}  // namespace
}  // namespace pqz::write
