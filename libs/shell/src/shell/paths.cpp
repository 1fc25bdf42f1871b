#include "shell/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace shell::paths {

std::optional<std::filesystem::path> home_dir(const Getenv& getenv) {
  Getenv env = getenv ? getenv : Getenv([](const char* n) { return std::getenv(n); });
  if (const char* h = env("HOME"); h && *h) return std::filesystem::path(h);
  // No HOME: the account's own entry.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return std::filesystem::path(found->pw_dir);
  return std::nullopt;
}

std::optional<std::filesystem::path> data_dir(std::string_view identifier, const Getenv& getenv) {
  Getenv env = getenv ? getenv : Getenv([](const char* n) { return std::getenv(n); });
  if (identifier.empty()) return std::nullopt;
  if (const char* x = env("XDG_DATA_HOME"); x && *x) {
    std::filesystem::path p(x);
    if (p.is_absolute()) return p / std::string(identifier);
  }
  auto h = home_dir(env);
  if (!h || !h->is_absolute()) return std::nullopt;
  return *h / ".local" / "share" / std::string(identifier);
}

}  // namespace shell::paths
