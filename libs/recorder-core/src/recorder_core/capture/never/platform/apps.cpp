#include "recorder_core/capture/never/platform/apps.hpp"

namespace recorder_core::capture::never::platform {

base::Seam<Apps>& apps_seam() {
  static base::Seam<Apps> seam([] { return std::shared_ptr<Apps>(host_apps()); });
  return seam;
}

std::shared_ptr<Apps> apps() { return apps_seam().get(); }

}  // namespace recorder_core::capture::never::platform
