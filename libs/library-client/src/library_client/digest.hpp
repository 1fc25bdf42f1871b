#pragma once
// SHA-256 and HMAC-SHA256 through OpenSSL's default provider.
#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>

namespace library_client::digest {

using Digest = std::array<std::uint8_t, 32>;

// SHA-256 over pieces given one after the other.
class Sha256 {
 public:
  Sha256();
  void update(std::span<const std::uint8_t> piece);
  Digest finish();

 private:
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx_;
};

// Of the pieces one after the other, with nothing between them.
Digest sha256(std::initializer_list<std::span<const std::uint8_t>> pieces);
Digest hmac_sha256(std::span<const std::uint8_t> key,
                   std::initializer_list<std::span<const std::uint8_t>> pieces);

}  // namespace library_client::digest
