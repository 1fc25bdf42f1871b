#include "recorder_core/capture/windows/platform.hpp"

#include "recorder_core/capture/windows/platform/fake.hpp"

namespace recorder_core::capture::windows::platform {

base::Seam<WindowServer>& server_seam() {
  static base::Seam<WindowServer> seam([] { return std::make_shared<FakeWindowServer>(); });
  return seam;
}

std::shared_ptr<WindowServer> server() { return server_seam().get(); }

}  // namespace recorder_core::capture::windows::platform
