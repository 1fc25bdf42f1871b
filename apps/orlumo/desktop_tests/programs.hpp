#pragma once
// What the program tests share: the programs this test started, found by their executable below
// this process.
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
