#pragma once
// What the program tests share: the environment a desktop of its own changes, put back after
// the test, and the programs this test started, found by their executable below this process.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orlumo_testing {

struct KeptEnvironment {
  std::vector<std::pair<std::string, std::optional<std::string>>> kept;
  KeptEnvironment() {
    for (const char* name : {"DISPLAY", "XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                             "XDG_STATE_HOME"}) {
      const char* value = std::getenv(name);
      kept.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  ~KeptEnvironment() {
    for (const auto& [name, value] : kept)
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
  }
};

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The parent of a live process; 0 once it is gone (or a zombie).
inline pid_t parent_of(pid_t pid) {
  std::string text = read_file("/proc/" + std::to_string(pid) + "/stat");
  // "pid (name) state ppid ...": the name may hold spaces and parentheses.
  auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  char state = 0;
  int parent = 0;
  if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) != 2 || state == 'Z') return 0;
  return parent;
}

// The processes running `binary` below this process.
inline std::vector<pid_t> our_programs(const std::filesystem::path& binary) {
  namespace fs = std::filesystem;
  std::vector<pid_t> found;
  std::error_code ec;
  const fs::path resolved = fs::canonical(binary, ec);
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code link_ec;
    if (fs::read_symlink(entry.path() / "exe", link_ec) != resolved) continue;
    const pid_t pid = std::stoi(name);
    for (pid_t up = parent_of(pid); up > 1; up = parent_of(up))
      if (up == getpid()) {
        found.push_back(pid);
        break;
      }
  }
  return found;
}

}  // namespace orlumo_testing
