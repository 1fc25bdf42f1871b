#include "travoline_orlumo/keychain.hpp"

#include "travoline_orlumo/keychain/platform/memory.hpp"

namespace travoline_orlumo::keychain {

base::Seam<Keys>& keys_seam() {
  // Until a system keychain backend exists the keys live in this process's memory only.
  static base::Seam<Keys> seam([] { return std::make_shared<platform::MemoryKeys>(); });
  return seam;
}

std::shared_ptr<Keys> keys() { return keys_seam().get(); }

}  // namespace travoline_orlumo::keychain
