#pragma once
// App bundles as records in memory, and a picker that answers the paths it is given, a
// cancel, or nothing until cancelled.
#include <map>
#include <mutex>

#include "recorder_core/capture/never/platform/apps.hpp"

namespace recorder_core::capture::never::platform {

struct Bundle {
  std::string path;
  Info info;
  std::optional<std::string> shown;
};

class FakeApps final : public Apps {
 public:
  enum class Panel { picks, cancels, stays_open };

  void set_bundles(std::vector<Bundle> bundles) {
    std::lock_guard lock(mutex_);
    bundles_ = std::move(bundles);
  }
  // What the next panel does; `picks` answers `picked`.
  void set_panel(Panel panel, std::vector<std::string> picked = {}) {
    std::lock_guard lock(mutex_);
    panel_ = panel;
    picked_ = std::move(picked);
  }
  int panels_opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }

  std::optional<std::string> installed_at(std::string_view bundle) override {
    std::lock_guard lock(mutex_);
    for (const auto& b : bundles_)
      if (b.info.bundle == bundle) return b.path;
    return std::nullopt;
  }
  std::optional<Info> info_at(std::string_view path) override {
    std::lock_guard lock(mutex_);
    for (const auto& b : bundles_)
      if (b.path == path) return b.info;
    return std::nullopt;
  }
  std::optional<std::string> shown_as(std::string_view path) override {
    std::lock_guard lock(mutex_);
    for (const auto& b : bundles_)
      if (b.path == path) return b.shown;
    return std::nullopt;
  }
  bool open_panel(std::string_view, std::function<void(std::vector<std::string>)> done) override {
    std::unique_lock lock(mutex_);
    ++opened_;
    if (panel_ == Panel::stays_open) {
      open_ = std::move(done);
      return true;
    }
    auto answer = panel_ == Panel::picks ? picked_ : std::vector<std::string>{};
    lock.unlock();
    done(std::move(answer));
    return true;
  }
  void cancel_panel() override {
    std::unique_lock lock(mutex_);
    auto done = std::exchange(open_, nullptr);
    lock.unlock();
    if (done) done({});
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Bundle> bundles_;
  Panel panel_ = Panel::cancels;
  std::vector<std::string> picked_;
  std::function<void(std::vector<std::string>)> open_;
  int opened_ = 0;
};

}  // namespace recorder_core::capture::never::platform
