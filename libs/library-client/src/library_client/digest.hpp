#pragma once
// SHA-256 and HMAC-SHA256 through OpenSSL's default provider.
#include <openssl/evp.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <memory>
#include <span>
#include <thread>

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

// SHA-256 of a buffer while it fills, on a thread of its own, so a long body is hashed while
// the next bytes are still arriving. The owner says how far the bytes are final; the bytes
// below that mark must stay as they are, and the buffer must outlive the object. Without a
// thread to be had, each landing is hashed on the owner's thread. Given `from`, the bytes
// below it are in the hash already.
class Following {
 public:
  Following(Sha256& hash, const std::uint8_t* bytes, std::size_t from = 0);
  ~Following();  // stops at once; what was not hashed is dropped
  Following(const Following&) = delete;
  Following& operator=(const Following&) = delete;

  // bytes[0, filled) are final; `filled` only grows.
  void landed(std::size_t filled);
  // Waits until every landed byte is in the hash; a failure of the hash is thrown here.
  void finish();

 private:
  void run();
  void stop(std::uint64_t flag);

  Sha256& hash_;
  const std::uint8_t* bytes_;
  std::atomic<std::uint64_t> state_{0};  // the landed mark, with the two flags below
  std::uint64_t woken_at_;
  std::size_t hashed_;  // where hashing starts, then how far the inline path got
  std::exception_ptr failure_;
  std::thread thread_;
};

// Of the pieces one after the other, with nothing between them.
Digest sha256(std::initializer_list<std::span<const std::uint8_t>> pieces);
Digest hmac_sha256(std::span<const std::uint8_t> key,
                   std::initializer_list<std::span<const std::uint8_t>> pieces);

}  // namespace library_client::digest
