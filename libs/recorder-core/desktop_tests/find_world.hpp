#pragma once
// For the finder's desktop tests and benchmark: the accessibility tests' desktop, the capture's
// X11 backends over it, a desktop entry for the find window in an XDG data folder of the
// program's own, and the find window itself, reporting its controls' places as it goes.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "atspi_world.hpp"
#include "recorder_core/capture/system_backends.hpp"

namespace recorder_core::journey::find::testing {

using capture::element::platform::testing::Place;
using shell::testing::Child;

// The desktop-file id of the find window.
inline constexpr const char* kFindWindow = "orlumo-find-window";

// Writes the find window's desktop entry where GIO looks first; before any GIO call.
class OwnEntries {
 public:
  OwnEntries() {
    char folder[] = "/tmp/orlumo-find-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    root_ = folder;
    std::filesystem::create_directories(root_ / "applications");
    std::ofstream(root_ / "applications" / (std::string(kFindWindow) + ".desktop"))
        << "[Desktop Entry]\nType=Application\nName=Parcel desk\nExec=" << ORLUMO_FIND_WINDOW
        << "\nStartupWMClass=OrlumoFindWindow\n";
    setenv("XDG_DATA_HOME", root_.c_str(), 1);
  }
  ~OwnEntries() {
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }
  OwnEntries(const OwnEntries&) = delete;
  OwnEntries& operator=(const OwnEntries&) = delete;

 private:
  std::filesystem::path root_;
};

// A find window of one kind, and the places it reported last.
class FindWindow {
 public:
  static std::expected<std::unique_ptr<FindWindow>, std::string> open(const std::string& kind) {
    int fds[2];
    if (pipe(fds) != 0) return std::unexpected("no pipe");
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    auto started = Child::spawn({ORLUMO_FIND_WINDOW, std::to_string(fds[1]), kind}, fds[1]);
    close(fds[1]);
    if (!started) {
      close(fds[0]);
      return std::unexpected(started.error());
    }
    auto window = std::unique_ptr<FindWindow>(new FindWindow(std::move(*started), fds[0]));
    if (!window->reported(0)) return std::unexpected("the find window did not report its controls");
    return window;
  }
  ~FindWindow() {
    child_.reset();
    if (reader_.joinable()) reader_.join();
    close(fd_);
  }

  std::int32_t pid() const { return pid_; }
  Child& child() { return *child_; }
  // Ends the window and waits for it.
  void end() {
    if (child_) {
      child_->signal(SIGTERM);
      child_->wait();
    }
  }
  std::size_t reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
  }
  // Waits (20 s at most) for a report after the `seen` first ones.
  bool reported(std::size_t seen) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return reports_ > seen; });
  }
  std::optional<Place> at(const std::string& control) const {
    std::lock_guard lock(mutex_);
    auto it = places_.find(control);
    if (it == places_.end()) return std::nullopt;
    return it->second;
  }

 private:
  FindWindow(Child child, int fd) : child_(std::move(child)), fd_(fd) {
    reader_ = std::thread([this] { read_reports(); });
  }
  void read_reports() {
    std::string pending;
    std::map<std::string, Place> block;
    char buf[512];
    for (;;) {
      auto n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) return;
      pending.append(buf, static_cast<std::size_t>(n));
      for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        std::istringstream line(pending.substr(0, end));
        pending.erase(0, end + 1);
        std::string what;
        line >> what;
        if (what == "ready") {
          std::lock_guard lock(mutex_);
          places_ = std::exchange(block, {});
          ++reports_;
          changed_.notify_all();
        } else if (what == "pid") {
          std::int32_t pid = 0;
          line >> pid;
          std::lock_guard lock(mutex_);
          pid_ = pid;
        } else if (!what.empty()) {
          Place p;
          line >> p.x >> p.y >> p.width >> p.height;
          block[what] = p;
        }
      }
    }
  }

  std::optional<Child> child_;
  int fd_;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Place> places_;
  std::size_t reports_ = 0;
  std::int32_t pid_ = 0;
};

// Runs a command to its end; false when it cannot start or fails.
inline bool run(const std::vector<std::string>& argv) {
  auto child = Child::spawn(argv);
  return child && child->wait() == 0;
}

}  // namespace recorder_core::journey::find::testing
