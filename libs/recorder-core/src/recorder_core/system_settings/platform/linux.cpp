// Linux has no System Settings app and no permission prompt: nothing of them is on screen or
// running, and neither opening a pane nor bringing a prompt forward can happen.
#include "base/log.hpp"
#include "recorder_core/system_settings/platform/system.hpp"

namespace recorder_core::system_settings::platform {

namespace {

class LinuxSystem final : public System {
 public:
  std::vector<Described> windows() override { return {}; }
  Running running(std::string_view) override { return {}; }
  bool open_url(std::string_view url) override {
    base::log::info("no System Settings to open at {}", url);
    return false;
  }
  bool activate(std::int64_t pid) override {
    base::log::info("no permission prompt of process {} to bring forward", pid);
    return false;
  }
};

}  // namespace

std::unique_ptr<System> host_system() { return std::make_unique<LinuxSystem>(); }

}  // namespace recorder_core::system_settings::platform
