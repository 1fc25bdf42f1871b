#pragma once
// Test-only: release signatures made by the minisign tool (Debian's "minisign" package), and
// the base64 forms the updater is configured with. Header-only, so no library links it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/base64.hpp"

extern char** environ;

namespace shell::testing {

inline std::string base64(std::string_view bytes) { return base::base64::encode(bytes); }

// Runs the program with the arguments, its output dropped; true when it exits with 0.
inline bool run_quietly(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A key pair made by the tool in `folder`, unencrypted; none when the tool is not there.
class MinisignKey {
 public:
  static std::optional<MinisignKey> make(const std::filesystem::path& folder, const std::string& name = "release") {
    MinisignKey k(folder, name);
    if (!run_quietly({"minisign", "-G", "-f", "-W", "-p", k.public_file(), "-s", k.secret_file()})) return std::nullopt;
    return k;
  }

  std::string public_file() const { return (folder_ / (name_ + ".pub")).string(); }
  std::string secret_file() const { return (folder_ / (name_ + ".key")).string(); }
  // The public key file in base64, as the updater's settings hold it.
  std::string configured() const { return base64(read_file(public_file())); }

  // The signature file of `bytes` with that trusted comment, in base64 as a manifest carries
  // it; `legacy` signs the bytes themselves rather than their digest.
  std::string sign(std::string_view bytes, const std::string& trusted_comment, bool legacy = false) const {
    const auto file = folder_ / (name_ + "-signed");
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << bytes;
    }
    const std::string sig = file.string() + ".minisig";
    std::vector<std::string> args = {"minisign", "-S", "-s", secret_file(), "-m", file.string(), "-x", sig,
                                     "-t", trusted_comment};
    if (legacy) args.insert(args.begin() + 2, "-l");
    if (!run_quietly(args)) return {};
    return base64(read_file(sig));
  }

 private:
  MinisignKey(std::filesystem::path folder, std::string name) : folder_(std::move(folder)), name_(std::move(name)) {}
  std::filesystem::path folder_;
  std::string name_;
};

}  // namespace shell::testing
