#pragma once
// Test-only: the files a reader of the program's own files must take in its stride (missing,
// far past its cap, a folder, its own kind of damage), and the check that each is said in the
// log with what is used instead, without a byte read past the cap. Header-only.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "base/testing/scratch.hpp"

namespace recorder_core::own_files::testing {

struct UnusableFile {
  std::string meaning;
  std::function<void(const std::filesystem::path&)> make;
  std::optional<std::string> why;  // none: nothing said
  bool read = false;               // whether the reader takes any of its bytes
};

// No file, sparse files far and just past `cap`, and a folder; `damaged` text adds a case
// said with `damaged_why`.
inline std::vector<UnusableFile> unusable_files(std::uint64_t cap, std::string damaged, std::string damaged_why) {
  const std::string larger = "larger than " + std::to_string(cap) + " bytes";
  return {
      {"no file", [](const std::filesystem::path&) {}, std::nullopt, false},
      {"a sparse file of four gigabytes",
       [](const std::filesystem::path& p) { base::test_files::plant_sparse(p, off_t{4} << 30); }, larger, false},
      {"a sparse file just past the cap",
       [cap](const std::filesystem::path& p) { base::test_files::plant_sparse(p, static_cast<off_t>(cap) + 1); },
       larger, false},
      {"a folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }, "Invalid argument",
       false},
      {"damaged", [damaged](const std::filesystem::path& p) { base::test_files::plant(p, damaged); }, damaged_why,
       true},
  };
}

// For each case: makes the file at `path`, runs `read` (which checks what it answers), and
// checks the one line "<path> is not used (<why>): <instead>", or silence.
inline void expect_said(const std::filesystem::path& path, const std::vector<UnusableFile>& cases,
                        const std::string& instead, const std::function<void(const std::string& meaning)>& read) {
  for (const auto& c : cases) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    std::filesystem::create_directories(path.parent_path(), ec);
    c.make(path);
    base::log::Capture log;
    {
      base::test_files::CountedReads counted(path);
      read(c.meaning);
      EXPECT_EQ(counted.reads > 0, c.read) << c.meaning;
    }
    const auto lines = log.lines();
    if (!c.why) {
      EXPECT_TRUE(lines.empty()) << c.meaning << ": " << (lines.empty() ? "" : lines[0].text);
      continue;
    }
    ASSERT_EQ(lines.size(), 1u) << c.meaning;
    EXPECT_EQ(lines[0].text, path.string() + " is not used (" + *c.why + "): " + instead) << c.meaning;
  }
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

}  // namespace recorder_core::own_files::testing
