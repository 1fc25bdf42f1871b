#include "recorder_core/troubleshoot/platform/resetter.hpp"

namespace recorder_core::troubleshoot::platform {

base::Seam<GrantResetter>& resetter_seam() {
  static base::Seam<GrantResetter> seam([] { return std::shared_ptr<GrantResetter>(host_resetter()); });
  return seam;
}

std::shared_ptr<GrantResetter> resetter() { return resetter_seam().get(); }

void install(std::unique_ptr<GrantResetter> resetter) { resetter_seam().install(std::move(resetter)); }

void reset_for_tests() { resetter_seam().reset(); }

}  // namespace recorder_core::troubleshoot::platform
