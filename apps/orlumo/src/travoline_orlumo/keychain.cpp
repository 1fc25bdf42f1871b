#include "travoline_orlumo/keychain.hpp"

#include "recorder_core/identity.hpp"

namespace travoline_orlumo::keychain {

base::Seam<Keys>& keys_seam() {
  static base::Seam<Keys> seam([] { return std::make_shared<Keychain>(recorder_core::identity::identity().identifier); });
  return seam;
}

std::shared_ptr<Keys> keys() { return keys_seam().get(); }

}  // namespace travoline_orlumo::keychain
