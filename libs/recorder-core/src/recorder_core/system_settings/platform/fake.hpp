#pragma once
// System Settings in memory: what is on screen and running, set outright or played as scenes
// on a clock, with the activations and opened addresses recorded.
#include <algorithm>
#include <map>
#include <mutex>

#include "base/clock.hpp"
#include "recorder_core/system_settings/platform/system.hpp"

namespace recorder_core::system_settings::platform {

class FakeSystem final : public System {
 public:
  // The process numbers a shown sight gives each kind's application.
  static constexpr std::int64_t kSettingsPid = 100;
  static constexpr std::int64_t kPrivacyPid = 200;
  static constexpr std::int64_t kPromptPid = 300;
  static constexpr std::int64_t kAgentPid = 400;

  std::vector<Described> windows() override {
    std::lock_guard lock(mutex_);
    settle();
    ++looks_;
    return windows_;
  }
  Running running(std::string_view bundle) override {
    std::lock_guard lock(mutex_);
    settle();
    auto it = running_.find(bundle);
    return it == running_.end() ? Running{} : it->second;
  }
  bool open_url(std::string_view url) override {
    std::lock_guard lock(mutex_);
    opened_.emplace_back(url);
    return opens_;
  }
  bool activate(std::int64_t pid) override {
    std::lock_guard lock(mutex_);
    activated_.push_back(pid);
    return std::any_of(running_.begin(), running_.end(), [pid](const auto& r) {
      return std::find(r.second.pids.begin(), r.second.pids.end(), pid) != r.second.pids.end();
    });
  }

  // The window server's list and the running applications, outright.
  void set_windows(std::vector<Described> windows) {
    std::lock_guard lock(mutex_);
    scenes_.clear();
    windows_ = std::move(windows);
  }
  void set_running(std::string bundle, Running running) {
    std::lock_guard lock(mutex_);
    running_[std::move(bundle)] = std::move(running);
  }
  // What `sight` shows, each kind's windows owned by one process of its application.
  void show(const Sight& sight) {
    std::lock_guard lock(mutex_);
    scenes_.clear();
    put(sight);
  }
  // Each sight from its time on `clock` after now on, the last one for good.
  void play(std::shared_ptr<base::clock::Clock> clock, std::vector<std::pair<base::clock::Duration, Sight>> scenes) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
    from_ = clock_->now();
    scenes_ = std::move(scenes);
    shown_ = -1;
    settle();
  }
  void set_opens(bool opens) {
    std::lock_guard lock(mutex_);
    opens_ = opens;
  }

  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  std::vector<std::int64_t> activated() const {
    std::lock_guard lock(mutex_);
    return activated_;
  }
  int looks() const {
    std::lock_guard lock(mutex_);
    return looks_;
  }

 private:
  static std::int64_t pid_of(WindowKind kind, const Sight& sight) {
    switch (kind) {
      case WindowKind::systemSettings: return sight.pid.value_or(kSettingsPid);
      case WindowKind::privacyExtension: return kPrivacyPid;
      case WindowKind::accessPrompt: return kPromptPid;
      case WindowKind::authAgent: return kAgentPid;
    }
    return 0;
  }
  void put(const Sight& sight) {
    windows_.clear();
    for (const SeenWindow& w : sight.windows)
      windows_.push_back({pid_of(w.kind, sight), std::nullopt, w.layer, w.number, w.bounds});
    running_.clear();
    if (sight.running)
      running_[std::string(kSettingsApp)] = {{pid_of(WindowKind::systemSettings, sight)}, sight.active};
    running_[std::string(kPrivacyExtension)] = {{kPrivacyPid}, false};
    running_[std::string(kAccessPrompt)] = {{kPromptPid}, false};
    running_[std::string(kAgents[0])] = {{kAgentPid}, false};
  }
  // The scene of the clock's time, when scenes play.
  void settle() {
    if (scenes_.empty()) return;
    const auto at = clock_->now() - from_;
    int current = 0;
    for (std::size_t i = 0; i < scenes_.size(); ++i)
      if (scenes_[i].first <= at) current = static_cast<int>(i);
    if (current != shown_) put(scenes_[current].second);
    shown_ = current;
  }

  mutable std::mutex mutex_;
  std::vector<Described> windows_;
  std::map<std::string, Running, std::less<>> running_;
  std::shared_ptr<base::clock::Clock> clock_;
  base::clock::Instant from_{};
  std::vector<std::pair<base::clock::Duration, Sight>> scenes_;
  int shown_ = -1;
  std::vector<std::string> opened_;
  std::vector<std::int64_t> activated_;
  bool opens_ = true;
  int looks_ = 0;
};

}  // namespace recorder_core::system_settings::platform
