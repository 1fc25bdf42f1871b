// The program itself, started twice: launches that connect and say nothing neither keep a
// later launch from reaching the running one nor keep the running one from ending.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class Program {
 public:
  Program(const fs::path& data, std::vector<std::string> args) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
      if (std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0 && std::strncmp(*e, "XDG_STATE_HOME=", 15) != 0 &&
          std::strncmp(*e, "TESSDATA_PREFIX=", 16) != 0)
        env_text.emplace_back(*e);
    }
    // The crash logs' folder too, so the program leaves nothing under the real home.
    env_text.push_back("XDG_DATA_HOME=" + data.string());
    env_text.push_back("XDG_STATE_HOME=" + (data / "state").string());
    // No recognition models to load: the recogniser's warm-up at start would otherwise hold
    // the quit for as long as loading them takes, seconds under the sanitizers.
    env_text.push_back("TESSDATA_PREFIX=" + (data / "no-recognition-models").string());
    std::vector<char*> env;
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    args.insert(args.begin(), ORLUMO_BINARY);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (::posix_spawn(&pid_, ORLUMO_BINARY, &quiet, nullptr, argv.data(), env.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&quiet);
  }
  ~Program() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }
  void signal(int sig) const { ::kill(pid_, sig); }
  // The exit status once the program ends within `limit`; none while it still runs.
  std::optional<int> ended_within(Clock::duration limit) {
    const auto until = Clock::now() + limit;
    while (!status_) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      } else if (Clock::now() > until) {
        break;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

std::optional<fs::path> socket_under(const fs::path& data, Clock::duration limit) {
  const auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(data, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->path().filename() == "instance.sock" && it->is_socket(ec)) return it->path();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

// Connected and silent; -1 when the listener's queue is full (a blocking connect would wait).
int idle_client(const fs::path& socket) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket.c_str(), sizeof(addr.sun_path) - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(Program, IdleLaunchesNeitherKeepALaterOneOutNorTheRunningOneFromEnding) {
  const fs::path data = fs::temp_directory_path() / ("orlumo-instance-" + std::to_string(::getpid()));
  fs::remove_all(data);
  fs::create_directories(data);

  Program first(data, {});
  ASSERT_TRUE(first.started());
  auto socket = socket_under(data, std::chrono::seconds(20));
  ASSERT_TRUE(socket) << "the first launch never listened";

  // Served one at a time, these would hold a later launch far past its own deadline.
  std::vector<int> idle;
  for (int i = 0; i < 20; ++i) idle.push_back(idle_client(*socket));
  EXPECT_EQ(std::count(idle.begin(), idle.end(), -1), 0) << "the listener's queue filled up";

  Program second(data, {"guide.pqz"});
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.ended_within(std::chrono::seconds(20)), 0) << "the second launch was not handed over";
  EXPECT_FALSE(first.ended_within(std::chrono::milliseconds(0))) << "the running one ended early";

  first.signal(SIGTERM);
  EXPECT_EQ(first.ended_within(std::chrono::seconds(20)), 0) << "the running one did not end on SIGTERM";
  for (int fd : idle) ::close(fd);
  fs::remove_all(data);
}

}  // namespace
