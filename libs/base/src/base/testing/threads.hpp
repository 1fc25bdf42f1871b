#pragma once
// Test-only: the threads of this process as the system names them, for tests that look for
// one by name. Header-only, so no library links it.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace base::testing {

inline std::vector<std::string> thread_names() {
  std::vector<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace base::testing
