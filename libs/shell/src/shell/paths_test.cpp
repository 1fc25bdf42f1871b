#include "shell/paths.hpp"

#include <gtest/gtest.h>

#include <map>

namespace shell::paths {
namespace {

TEST(Paths, DataFolderFollowsXdgThenHome) {
  struct Case {
    const char* meaning;
    std::map<std::string, std::string> env;
    std::optional<std::filesystem::path> expected;
  };
  for (const Case& c : std::vector<Case>{
           {"XDG_DATA_HOME wins",
            {{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/u"}},
            "/x/data/com.example.app"},
           {"a relative XDG_DATA_HOME is ignored",
            {{"XDG_DATA_HOME", "rel"}, {"HOME", "/home/u"}},
            "/home/u/.local/share/com.example.app"},
           {"an empty one too",
            {{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}},
            "/home/u/.local/share/com.example.app"},
       }) {
    auto env = [&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(data_dir("com.example.app", env), c.expected) << c.meaning;
  }
  EXPECT_EQ(data_dir("", [](const char*) -> const char* { return "/x"; }), std::nullopt);
}

}  // namespace
}  // namespace shell::paths
