#include "recorder_core/capture/screen_capture_kit/platform.hpp"

#include "recorder_core/capture/screen_capture_kit/platform/fake.hpp"

namespace recorder_core::capture::screen_capture_kit::platform {

base::Seam<ContentSystem>& system_seam() {
  static base::Seam<ContentSystem> seam([] { return std::make_shared<FakeContentSystem>(); });
  return seam;
}

std::shared_ptr<ContentSystem> system() { return system_seam().get(); }

}  // namespace recorder_core::capture::screen_capture_kit::platform
