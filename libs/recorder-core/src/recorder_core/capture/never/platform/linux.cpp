// Linux has no app bundles and no app picker here yet: nothing is installed as a bundle, no
// bundle reads, and the picker never opens.
#include "recorder_core/capture/never/platform/apps.hpp"

namespace recorder_core::capture::never::platform {

namespace {

class LinuxApps final : public Apps {
 public:
  std::optional<std::string> installed_at(std::string_view) override { return std::nullopt; }
  std::optional<Info> info_at(std::string_view) override { return std::nullopt; }
  std::optional<std::string> shown_as(std::string_view) override { return std::nullopt; }
  bool open_panel(std::string_view, std::function<void(std::vector<std::string>)>) override { return false; }
  void cancel_panel() override {}
};

}  // namespace

std::unique_ptr<Apps> host_apps() { return std::make_unique<LinuxApps>(); }

}  // namespace recorder_core::capture::never::platform
