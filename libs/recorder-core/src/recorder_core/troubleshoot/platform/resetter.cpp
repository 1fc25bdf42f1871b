#include "recorder_core/troubleshoot/platform/resetter.hpp"

namespace recorder_core::troubleshoot::platform {

base::Seam<GrantResetter>& resetter_seam() {
  static base::Seam<GrantResetter> seam([] { return std::shared_ptr<GrantResetter>(host_resetter()); });
  return seam;
}

std::shared_ptr<GrantResetter> resetter() { return resetter_seam().get(); }

}  // namespace recorder_core::troubleshoot::platform
