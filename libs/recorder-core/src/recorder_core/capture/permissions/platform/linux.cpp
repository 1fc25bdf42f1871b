// Linux keeps no per-application grant of screen capture: it is held, a request shows nothing,
// and the version is unknown. Accessibility is the session's one switch on its accessibility
// bus; without such a bus there is nothing to grant, so it is held.
#include "recorder_core/capture/element/platform/atspi.hpp"
#include "recorder_core/capture/permissions/platform/grants.hpp"

namespace recorder_core::capture::permissions::platform {

namespace {

class LinuxGrants final : public Grants {
 public:
  bool screen_recording() override { return true; }
  bool accessibility() override { return element::platform::accessibility_enabled().value_or(true); }
  void request_screen_recording() override {}
  void prompt_accessibility() override { element::platform::enable_accessibility(true); }
  std::uint32_t os_major_version() override { return 0; }
};

}  // namespace

std::unique_ptr<Grants> host_grants() { return std::make_unique<LinuxGrants>(); }

}  // namespace recorder_core::capture::permissions::platform
