#include "recorder_core/journey/keys/platform.hpp"

#include <memory>

#include "recorder_core/journey/keys/platform/fake.hpp"

namespace recorder_core::journey::keys::platform {

// Until a window system's keyboard is installed nothing is ever held.
base::Seam<Keyboard>& keyboard_seam() {
  static base::Seam<Keyboard> seam([] { return std::make_shared<FakeKeyboard>(); });
  return seam;
}

}  // namespace recorder_core::journey::keys::platform
