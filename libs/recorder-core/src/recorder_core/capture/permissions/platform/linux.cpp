// Linux keeps no per-application grants of screen capture or accessibility: both are held,
// a request shows nothing, and the version is unknown.
#include "recorder_core/capture/permissions/platform/grants.hpp"

namespace recorder_core::capture::permissions::platform {

namespace {

class LinuxGrants final : public Grants {
 public:
  bool screen_recording() override { return true; }
  bool accessibility() override { return true; }
  void request_screen_recording() override {}
  void prompt_accessibility() override {}
  std::uint32_t os_major_version() override { return 0; }
};

}  // namespace

std::unique_ptr<Grants> host_grants() { return std::make_unique<LinuxGrants>(); }

}  // namespace recorder_core::capture::permissions::platform
