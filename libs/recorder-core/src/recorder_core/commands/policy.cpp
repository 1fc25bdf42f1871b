#include "recorder_core/commands/policy.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace recorder_core::commands {

std::string permission_of(std::string_view command) {
  std::string p = "allow-";
  for (char c : command) p += c == '_' ? '-' : c;
  return p;
}

shell::PermissionCheck policy(std::initializer_list<Table> tables) {
  using Grants = std::map<std::string, std::vector<std::string>, std::less<>>;
  auto grants = std::make_shared<Grants>();
  (*grants)[permission_of("step_probe")];
  for (Table t : tables)
    for (const Command& c : t) {
      auto& windows = (*grants)[permission_of(c.name)];
      for (auto w : c.windows) windows.emplace_back(w);
    }
  return [grants](std::string_view window, std::string_view command) {
    auto it = grants->find(permission_of(command));
    if (it == grants->end()) return true;
    return std::find(it->second.begin(), it->second.end(), window) != it->second.end();
  };
}

}  // namespace recorder_core::commands
