#include "library_client/digest.hpp"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <memory>
#include <stdexcept>

namespace library_client::digest {

namespace {

// Only a broken crypto provider or exhausted memory gets here; no input leads to it.
[[noreturn]] void provider_failed(const char* what) { throw std::runtime_error(what); }

}  // namespace

Sha256::Sha256() : ctx_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
  if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1) provider_failed("SHA-256 unavailable");
}

void Sha256::update(std::span<const std::uint8_t> piece) {
  if (EVP_DigestUpdate(ctx_.get(), piece.data(), piece.size()) != 1) provider_failed("SHA-256 failed");
}

Digest Sha256::finish() {
  Digest out{};
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(ctx_.get(), out.data(), &size) != 1 || size != out.size())
    provider_failed("SHA-256 failed");
  return out;
}

Digest sha256(std::initializer_list<std::span<const std::uint8_t>> pieces) {
  Sha256 hash;
  for (const auto& piece : pieces) hash.update(piece);
  return hash.finish();
}

Digest hmac_sha256(std::span<const std::uint8_t> key,
                   std::initializer_list<std::span<const std::uint8_t>> pieces) {
  std::unique_ptr<EVP_MAC, decltype(&EVP_MAC_free)> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr),
                                                        &EVP_MAC_free);
  if (!mac) provider_failed("HMAC unavailable");
  std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> ctx(EVP_MAC_CTX_new(mac.get()),
                                                                &EVP_MAC_CTX_free);
  char digest_name[] = "SHA256";
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest_name, 0),
                               OSSL_PARAM_construct_end()};
  if (!ctx || EVP_MAC_init(ctx.get(), key.data(), key.size(), params) != 1)
    provider_failed("HMAC-SHA256 unavailable");
  for (const auto& piece : pieces) {
    if (EVP_MAC_update(ctx.get(), piece.data(), piece.size()) != 1) provider_failed("HMAC-SHA256 failed");
  }
  Digest out{};
  std::size_t size = 0;
  if (EVP_MAC_final(ctx.get(), out.data(), &size, out.size()) != 1 || size != out.size()) {
    provider_failed("HMAC-SHA256 failed");
  }
  return out;
}

}  // namespace library_client::digest
