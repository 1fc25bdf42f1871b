#include "recorder_core/capture/permissions/platform/grants.hpp"

namespace recorder_core::capture::permissions::platform {

base::Seam<Grants>& grants_seam() {
  static base::Seam<Grants> seam([] { return std::shared_ptr<Grants>(host_grants()); });
  return seam;
}

std::shared_ptr<Grants> grants() { return grants_seam().get(); }

}  // namespace recorder_core::capture::permissions::platform
