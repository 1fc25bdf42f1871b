// Linux keeps no per-application grants of screen capture, accessibility or input listening:
// there is nothing to clear, so every reset has succeeded without running anything.
#include "recorder_core/troubleshoot/platform/resetter.hpp"

namespace recorder_core::troubleshoot::platform {

namespace {

class LinuxGrantResetter final : public GrantResetter {
 public:
  Ran reset(std::string_view, std::string_view) override { return 0; }
};

}  // namespace

std::unique_ptr<GrantResetter> host_resetter() { return std::make_unique<LinuxGrantResetter>(); }

}  // namespace recorder_core::troubleshoot::platform
