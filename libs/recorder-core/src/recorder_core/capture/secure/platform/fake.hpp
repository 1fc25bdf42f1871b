#pragma once
// A screen in memory over the in-memory accessibility tree: each app's windows and its
// focused window, as a test sets them.
#include <map>
#include <mutex>

#include "recorder_core/capture/secure.hpp"

namespace recorder_core::capture::secure::platform {

class FakeScreen final : public Screen {
 public:
  std::optional<Ax> focused_window(std::int32_t pid) override {
    std::lock_guard lock(mutex_);
    auto at = focused_.find(pid);
    if (at == focused_.end()) return std::nullopt;
    return at->second;
  }
  std::vector<Ax> windows(std::int32_t pid) override {
    std::lock_guard lock(mutex_);
    auto at = windows_.find(pid);
    return at == windows_.end() ? std::vector<Ax>{} : at->second;
  }

  void set_windows(std::int32_t pid, std::vector<Ax> windows) {
    std::lock_guard lock(mutex_);
    windows_.insert_or_assign(pid, std::move(windows));
  }
  void set_focused(std::int32_t pid, Ax window) {
    std::lock_guard lock(mutex_);
    focused_.insert_or_assign(pid, std::move(window));
  }

 private:
  std::mutex mutex_;
  std::map<std::int32_t, std::vector<Ax>> windows_;
  std::map<std::int32_t, Ax> focused_;
};

}  // namespace recorder_core::capture::secure::platform
