#pragma once
// Test-only helpers for code that writes files: a scratch folder per test and small file
// readers and planters. Header-only, so no library links them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.hpp"
#include "base/seam.hpp"

namespace base::test_files {

namespace fsys = std::filesystem;

inline std::string slurp(const fsys::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// An entry's permission bits (a link's own, not its target's).
inline unsigned mode_of(const fsys::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

inline void plant(const fsys::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A file of `size` bytes that holds none on disk: a size past a reader's cap without writing it.
inline void plant_sparse(const fsys::path& path, off_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << path;
  EXPECT_EQ(::ftruncate(fd, size), 0) << path;
  ::close(fd);
}

// The folder's entry names, sorted.
inline std::vector<std::string> names_in(const fsys::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fsys::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A fresh folder under the test's temporary directory, removed after the test.
class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = ::testing::TempDir() + "scratch.XXXXXX";
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    std::error_code ignored;
    fsys::remove_all(dir_, ignored);
  }

  fsys::path dir_;
};

// Counts the opens and reads made on one path while it lives.
struct CountedReads {
  fsys::path path;
  int opens = 0;
  int reads = 0;
  files::HookedFs hooked{[this](files::Op op, std::string_view p) {
    if (p == path.native()) {
      if (op == files::Op::open) ++opens;
      if (op == files::Op::read) ++reads;
    }
    return 0;
  }};
  Seam<files::Fs>::Scoped scope = files::fs_seam().scoped(hooked);
  explicit CountedReads(fsys::path p) : path(std::move(p)) {}
};

}  // namespace base::test_files
