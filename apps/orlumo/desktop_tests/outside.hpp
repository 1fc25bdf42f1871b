#pragma once
// Outside programs and windows for the export tests: readers run without a shell, and the
// system save panel found as the display's one new window.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "pictures.hpp"
#include "webdriver.hpp"

extern char** environ;

namespace orlumo_desktop_testing {

// Debian's own Python, with its python3-* packages (a PATH may lead to another one).
inline constexpr const char* kPython = "/usr/bin/python3";

struct Ran {
  int status = -1;
  std::string out;
};

// An outside program with its arguments, never through a shell; its standard output.
inline Ran run(const std::vector<std::string>& argv) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  Ran ran;
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) ran.out.append(buffer, static_cast<size_t>(n));
  close(pipe_fds[0]);
  if (rc != 0) return ran;
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) ran.status = WEXITSTATUS(status);
  return ran;
}

inline bool on_path(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    if (end > start && access((dirs.substr(start, end - start) + "/" + tool).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// The save panel: the one new viewable window of the display.
inline std::optional<shell::testing::TopWindow> new_window(const std::string& display, const std::set<std::uint32_t>& before,
                                                           std::chrono::milliseconds wait = std::chrono::seconds(30)) {
  const auto until = std::chrono::steady_clock::now() + wait;
  do {
    for (const auto& w : shell::testing::top_windows(display))
      if (w.viewable && !before.contains(w.id)) return w;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < until);
  return std::nullopt;
}

// Types `target` into the file panel that shows after `before`, as a user would, and presses
// Return; false when no panel showed. A save panel takes it in its name field (`field` selects
// its text), an open panel in its location field.
inline bool answer_panel(const std::string& display, const std::set<std::uint32_t>& before, const std::string& target,
                         const std::string& field) {
  const auto panel = new_window(display, before);
  if (!panel) return false;
  run({"xdotool", "windowfocus", "--sync", std::to_string(panel->id)});
  run({"xdotool", "key", "--clearmodifiers", field});
  run({"xdotool", "type", "--delay", "20", target});
  run({"xdotool", "key", "Return"});
  return true;
}
inline bool answer_save_panel(const std::string& display, const std::set<std::uint32_t>& before, const std::string& target) {
  return answer_panel(display, before, target, "ctrl+a");
}
// The open panel's location field may take the first Return for its completion: Return again
// while the panel stays for 5 s after the last one (a panel that closes takes well under that,
// and a Return after it closed would reach the window under it). On a loaded machine the panel
// may also take its keys before its location field is up and lose the path: when Returns do not
// close it, the path is typed again.
inline bool answer_open_panel(const std::string& display, const std::set<std::uint32_t>& before, const std::string& target) {
  if (!answer_panel(display, before, target, "ctrl+l")) return false;
  const auto settle = std::chrono::milliseconds(std::lround(5000 * shell::testing::patience()));
  for (int tries = 0; tries < 6; ++tries) {
    std::optional<shell::testing::TopWindow> panel;
    const auto until = std::chrono::steady_clock::now() + settle;
    do {
      panel = new_window(display, before, std::chrono::milliseconds(0));
    } while (panel && std::chrono::steady_clock::now() < until);
    if (!panel) return true;
    run({"xdotool", "windowfocus", "--sync", std::to_string(panel->id)});
    if (tries % 2 == 1) {
      run({"xdotool", "key", "--clearmodifiers", "ctrl+l"});
      run({"xdotool", "key", "--clearmodifiers", "ctrl+a"});
      run({"xdotool", "type", "--delay", "20", target});
    }
    run({"xdotool", "key", "Return"});
  }
  return true;
}

}  // namespace orlumo_desktop_testing
