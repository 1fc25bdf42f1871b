#include "library_client/digest.hpp"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <utility>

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

namespace {

constexpr std::uint64_t kDone = 1ull << 63;  // nothing more lands: hash the rest, then end
constexpr std::uint64_t kStop = 1ull << 62;  // end at once
constexpr std::uint64_t kMark = kStop - 1;
// The thread is woken after this many new bytes, not after every read.
constexpr std::uint64_t kWakeEvery = 256 * 1024;
// Hashed in pieces this large, so a stop is seen soon.
constexpr std::size_t kPiece = 1024 * 1024;

}  // namespace

Following::Following(Sha256& hash, const std::uint8_t* bytes, std::size_t from)
    : hash_(hash), bytes_(bytes), state_(from), woken_at_(from), hashed_(from) {
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // No thread: `landed` hashes in place.
  }
}

Following::~Following() {
  if (thread_.joinable()) stop(kStop);
}

void Following::landed(std::size_t filled) {
  if (!thread_.joinable()) {
    hash_.update(std::span(bytes_ + hashed_, filled - hashed_));
    hashed_ = filled;
    return;
  }
  state_.store(filled, std::memory_order_release);
  if (filled - woken_at_ >= kWakeEvery) {
    woken_at_ = filled;
    state_.notify_one();
  }
}

void Following::finish() {
  if (thread_.joinable()) stop(kDone);
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void Following::stop(std::uint64_t flag) {
  state_.fetch_or(flag, std::memory_order_release);
  state_.notify_one();
  thread_.join();
}

void Following::run() {
  std::size_t hashed = hashed_;
  try {
    while (true) {
      const std::uint64_t state = state_.load(std::memory_order_acquire);
      if ((state & kStop) != 0) return;
      const std::size_t mark = static_cast<std::size_t>(state & kMark);
      if (mark > hashed) {
        const std::size_t n = std::min(mark - hashed, kPiece);
        hash_.update(std::span(bytes_ + hashed, n));
        hashed += n;
      } else if ((state & kDone) != 0) {
        return;
      } else {
        state_.wait(state, std::memory_order_acquire);
      }
    }
  } catch (...) {
    failure_ = std::current_exception();
  }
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
