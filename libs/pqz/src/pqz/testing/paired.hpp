#pragma once
// Benchmarks only: a program run to its end, a path forced to storage, and one iteration that
// times our side against a standard tool's, alternating which goes first.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace pqz::testing {

// The program's exit status, its output let go; -1 when it could not start or did not exit.
inline int run(const std::vector<std::string>& args, const std::filesystem::path& folder = {}) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool sync_path(const std::filesystem::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

// A file and its folder forced to storage, as our writes are.
inline bool sync_file_and_folder(const std::filesystem::path& file) {
  return sync_path(file, O_RDONLY) && sync_path(file.parent_path(), O_RDONLY | O_DIRECTORY);
}

struct Pair {
  double ours = 0;
  double theirs = 0;
  void report(benchmark::State& state, const char* theirs_name) const {
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours * 1000 / n;
    state.counters[theirs_name] = theirs * 1000 / n;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
  }
};

// Times both sides, ours as the iteration's time; `before_ours` runs untimed first.
template <class Ours, class Theirs, class Before>
bool paired(benchmark::State& state, Pair& pair, std::size_t iteration, Ours ours, Theirs theirs,
            Before before_ours) {
  using Clock = std::chrono::steady_clock;
  const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  double ours_s = 0;
  bool ok = true;
  const auto time_ours = [&] {
    before_ours();
    const auto t0 = Clock::now();
    ok = ours() && ok;
    ours_s = seconds(Clock::now() - t0);
  };
  const auto time_theirs = [&] {
    const auto t0 = Clock::now();
    ok = theirs() && ok;
    pair.theirs += seconds(Clock::now() - t0);
  };
  // Alternate which runs first, so neither always meets the other's cache.
  if (iteration % 2 == 0) {
    time_ours();
    time_theirs();
  } else {
    time_theirs();
    time_ours();
  }
  pair.ours += ours_s;
  state.SetIterationTime(ours_s);
  return ok;
}

template <class Ours, class Theirs>
bool paired(benchmark::State& state, Pair& pair, std::size_t iteration, Ours ours, Theirs theirs) {
  return paired(state, pair, iteration, ours, theirs, [] {});
}

}  // namespace pqz::testing
