// The real program, headless with scratch XDG folders, killed by SIGSEGV: it leaves one crash
// log that the next launch reads.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/scratch.hpp"
#include "recorder_core/report/native.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The sanitizers catch fatal signals themselves; the program must meet its own handlers.
constexpr const char* kSanitizersStandAside =
    "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:detect_leaks=0";

// Whether the process has a handler for `sig`, from its caught-signals mask.
bool catches(pid_t pid, int sig) {
  const std::string status = base::test_files::slurp("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = status.find("SigCgt:\t");
  if (at == std::string::npos) return false;
  const unsigned long long mask = std::stoull(status.substr(at + 8, 16), nullptr, 16);
  return (mask >> (sig - 1) & 1) != 0;
}

class ProgramCrash : public base::test_files::ScratchTest {};

TEST_F(ProgramCrash, KilledBySigsegvItLeavesOneLog) {
  const fs::path state = dir_ / "state";
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY=") || entry.starts_with("HOME=") ||
        entry.starts_with("XDG_") || entry.starts_with("ASAN_OPTIONS=") || entry.starts_with("UBSAN_OPTIONS=")) {
      continue;
    }
    env_text.emplace_back(entry);
  }
  for (const char* over : {"HOME=", "XDG_STATE_HOME=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "XDG_CACHE_HOME="}) {
    const std::string name(over);
    const fs::path place = dir_ / name.substr(0, name.size() - 1);
    fs::create_directories(place);
    env_text.push_back(name + (name == "XDG_STATE_HOME=" ? state : place).string());
  }
  env_text.push_back(std::string("ASAN_OPTIONS=") + kSanitizersStandAside);
  env_text.push_back(std::string("UBSAN_OPTIONS=") + kSanitizersStandAside);
  fs::create_directories(dir_ / "runtime");
  fs::permissions(dir_ / "runtime", fs::perms::owner_all);
  env_text.push_back("XDG_RUNTIME_DIR=" + (dir_ / "runtime").string());
  std::vector<char*> env;
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  std::string program = ORLUMO_BINARY;
  std::vector<char*> argv = {program.data(), nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, ORLUMO_BINARY, &quiet, nullptr, argv.data(), env.data()), 0);
  posix_spawn_file_actions_destroy(&quiet);

  // The handlers are in place once the process catches SIGSEGV (the sanitizers stand aside).
  const auto until = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < until && !catches(pid, SIGSEGV)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(catches(pid, SIGSEGV)) << "no handler was installed";
  ::kill(pid, SIGSEGV);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);

  std::vector<fs::path> logs;
  std::string identifier;
  for (const auto& app : fs::directory_iterator(state)) {
    identifier = app.path().filename();
    for (const auto& entry : fs::directory_iterator(app.path() / "crash-logs")) logs.push_back(entry.path());
  }
  ASSERT_EQ(logs.size(), 1u);
  auto event = recorder_core::report::native::event_of(base::test_files::slurp(logs[0]), identifier);
  ASSERT_TRUE(event) << base::test_files::slurp(logs[0]);
  EXPECT_EQ((*event)["exception"][0]["value"], "SI_USER SIGSEGV SIGNAL");
  EXPECT_TRUE((*event)["release"].get<std::string>().starts_with("orlumo@"));
  bool named = false;  // exported symbols name the program's own frames
  for (const auto& frame : (*event)["exception"][0]["stacktrace"]["frames"]) {
    named = named || (frame["in_app"] == true && frame.contains("function"));
  }
  EXPECT_TRUE(named) << base::test_files::slurp(logs[0]);
}

}  // namespace
