#include "shell/opened.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace shell::opened {
namespace {

TEST(Opened, ArgumentsThatNameFilesOrLinksBecomeUrls) {
  auto dir = std::filesystem::temp_directory_path() / ("opened-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "sub");
  std::ofstream(dir / "a guide.pqz") << "x";
  std::ofstream(dir / "sub" / "b.pqz") << "x";
  struct Case {
    const char* meaning;
    std::vector<std::string> args;
    std::vector<std::string> urls;
  };
  std::string d = dir.string();
  for (const Case& c : std::vector<Case>{
           {"an absolute file, escaped", {d + "/a guide.pqz"}, {"file://" + d + "/a%20guide.pqz"}},
           {"a relative file from the working folder", {"sub/b.pqz"}, {"file://" + d + "/sub/b.pqz"}},
           {"a join link, any case of the scheme",
            {"Travoline-Orlumo://join?c=1"},
            {"Travoline-Orlumo://join?c=1"}},
           {"flags, folders and missing files are skipped",
            {"--at-login", d + "/sub", d + "/none.pqz", ""},
            {}},
           {"order is kept",
            {"travoline-orlumo:x", "sub/b.pqz"},
            {"travoline-orlumo:x", "file://" + d + "/sub/b.pqz"}},
       }) {
    EXPECT_EQ(urls_from_arguments(c.args, d, "travoline-orlumo:"), c.urls) << c.meaning;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace shell::opened
