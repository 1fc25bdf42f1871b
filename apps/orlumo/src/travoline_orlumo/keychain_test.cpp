#include "travoline_orlumo/keychain.hpp"

#include <gtest/gtest.h>

#include "recorder_core/identity.hpp"
#include "travoline_orlumo/keychain/platform/memory.hpp"
#include "travoline_orlumo/keychain/testing/cases.hpp"

namespace travoline_orlumo::keychain {
namespace {

TEST(Keychain, KeysInMemoryAnswerTheSharedCases) {
  testing::run_cases([] {
    auto first = std::make_shared<platform::MemoryKeys>();
    auto second = std::make_shared<platform::MemoryKeys>();
    return [first, second](int service) -> std::shared_ptr<Keys> { return service == 0 ? first : second; };
  });
}

TEST(Keychain, TheProcessKeysAreTheSecretServiceOfTheApplicationsIdentifier) {
  keys_seam().reset();
  auto keys = keychain::keys();
  auto* backend = dynamic_cast<Keychain*>(keys.get());
  ASSERT_NE(backend, nullptr) << "no stand-in: the keys are the system's";
  EXPECT_EQ(backend->service(), recorder_core::identity::identity().identifier);
  keys_seam().reset();
}

}  // namespace
}  // namespace travoline_orlumo::keychain
