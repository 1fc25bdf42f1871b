#include "recorder_core/capture/screen_capture_kit/platform.hpp"

#include "recorder_core/capture/screen_capture_kit/platform/fake.hpp"

namespace recorder_core::capture::screen_capture_kit::platform {

base::Seam<ContentSystem>& system_seam() {
  static base::Seam<ContentSystem> seam([] { return std::make_shared<FakeContentSystem>(); });
  return seam;
}

std::shared_ptr<ContentSystem> system() { return system_seam().get(); }

Bytes Bytes::unset(std::size_t size) {
  std::shared_ptr<std::uint8_t[]> held = std::make_unique_for_overwrite<std::uint8_t[]>(size);
  std::uint8_t* data = held.get();
  return Bytes(data, size, std::move(held));
}

}  // namespace recorder_core::capture::screen_capture_kit::platform
