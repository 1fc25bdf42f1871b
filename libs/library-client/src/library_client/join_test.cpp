#include "library_client/join.hpp"

#include <gtest/gtest.h>
#include <openssl/rand.h>

namespace library_client::join {
namespace {

TEST(RandomNonce, DrawsFreshBytes) {
  const auto a = random_nonce();
  const auto b = random_nonce();
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_NE(*a, *b);
}

// A generator that fails, put in OpenSSL's place through its (deprecated) method hook.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
int fail_bytes(unsigned char*, int) { return 0; }
int no_status() { return 0; }

TEST(RandomNonce, AFailingGeneratorIsAnIoFailure) {
  RAND_METHOD failing{};
  failing.bytes = fail_bytes;
  failing.pseudorand = fail_bytes;
  failing.status = no_status;
  const RAND_METHOD* before = RAND_get_rand_method();
  ASSERT_EQ(RAND_set_rand_method(&failing), 1);
  const auto got = random_nonce();
  RAND_set_rand_method(before);
  ASSERT_FALSE(got);
  EXPECT_TRUE(std::holds_alternative<error::Error::Io>(got.error().kind)) << got.error();
  EXPECT_TRUE(random_nonce());
}
#pragma GCC diagnostic pop

}  // namespace
}  // namespace library_client::join
