#pragma once
// A workspace in memory for the finder's tests, beside the element desk's in-memory tree (the
// one the element seam holds): the frontmost process, the running and known bundles and the
// pointer are set by the test, and every bring-forward and open is recorded.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "recorder_core/journey/find.hpp"

namespace recorder_core::journey::find::platform {

class FakeDesk final : public Desk {
 public:
  std::optional<std::int32_t> frontmost() override {
    std::lock_guard lock(mutex_);
    return front_;
  }
  std::optional<std::int32_t> running(std::string_view bundle) override {
    std::lock_guard lock(mutex_);
    auto it = running_.find(bundle);
    if (it == running_.end()) return std::nullopt;
    return it->second;
  }
  bool has(std::string_view bundle) override {
    std::lock_guard lock(mutex_);
    return known_.contains(bundle) || running_.contains(bundle);
  }
  std::optional<Ax> focused_window(std::int32_t pid) override { return focused_window_of(pid); }
  std::vector<Ax> around_pointer(std::int32_t pid) override {
    std::optional<std::pair<double, double>> pointer;
    {
      std::lock_guard lock(mutex_);
      pointer = pointer_;
    }
    if (!pointer) return {};
    return around(pid, pointer->first, pointer->second);
  }
  void bring_forward(std::string_view bundle) override {
    {
      std::lock_guard lock(mutex_);
      forwarded_.emplace_back(bundle);
    }
    if (reopens_when_brought_forward(bundle)) open(bundle);
  }
  void open(std::string_view bundle) override {
    std::lock_guard lock(mutex_);
    opened_.emplace_back(bundle);
  }

  void set_frontmost(std::optional<std::int32_t> pid) {
    std::lock_guard lock(mutex_);
    front_ = pid;
  }
  void set_running(std::string bundle, std::int32_t pid) {
    std::lock_guard lock(mutex_);
    running_.insert_or_assign(std::move(bundle), pid);
  }
  void stop_running(std::string_view bundle) {
    std::lock_guard lock(mutex_);
    if (auto it = running_.find(bundle); it != running_.end()) running_.erase(it);
  }
  void set_known(std::string bundle) {
    std::lock_guard lock(mutex_);
    known_.insert(std::move(bundle));
  }
  void set_pointer(std::optional<std::pair<double, double>> at) {
    std::lock_guard lock(mutex_);
    pointer_ = at;
  }
  std::vector<std::string> forwarded() const {
    std::lock_guard lock(mutex_);
    return forwarded_;
  }
  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::int32_t> front_;
  std::map<std::string, std::int32_t, std::less<>> running_;
  std::set<std::string, std::less<>> known_;
  std::optional<std::pair<double, double>> pointer_;
  std::vector<std::string> forwarded_;
  std::vector<std::string> opened_;
};

}  // namespace recorder_core::journey::find::platform
