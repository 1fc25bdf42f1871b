#include "library_client/invitation.hpp"

#include <cstdint>
#include <span>

#include "base/unicode.hpp"
#include "library_client/digest.hpp"
#include "library_client/labels.hpp"

namespace library_client::invitation {

namespace {

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

constexpr std::uint8_t kZero[1] = {0};

// 1 when the bytes are equal, else 0, without a branch.
std::uint32_t equal_flag(std::uint8_t a, std::uint8_t b) {
  const std::uint32_t diff = static_cast<std::uint32_t>(a ^ b);
  return ((diff - 1) >> 8) & 1;
}

}  // namespace

std::optional<Invitation> Invitation::parse(std::string_view text) {
  auto normalized = wire::normalize_pairing_code(base::unicode::trim(text));
  if (!normalized) return std::nullopt;
  return Invitation(std::move(*normalized));
}

std::string Invitation::display() const { return wire::show_pairing_code(text_); }

wire::Bytes32 Invitation::lookup() const { return lookup_of(text_); }

wire::Bytes32 Invitation::proof(const fingerprint::Fingerprint& fingerprint,
                                const wire::Bytes32& client_nonce) const {
  return proof_with(key_of(text_), fingerprint, client_nonce);
}

wire::Bytes32 lookup_of(std::string_view code) {
  return digest::sha256({bytes_of(labels::kLabels.lookup), kZero, bytes_of(code)});
}

wire::Bytes32 key_of(std::string_view code) {
  return digest::sha256({bytes_of(labels::kLabels.key), kZero, bytes_of(code)});
}

wire::Bytes32 proof_with(const wire::Bytes32& key, const fingerprint::Fingerprint& fingerprint,
                         const wire::Bytes32& client_nonce) {
  return digest::hmac_sha256(key,
                             {bytes_of(labels::kLabels.proof), kZero, fingerprint.bytes(), client_nonce});
}

bool proofs_match(const wire::Bytes32& computed, const wire::Bytes32& received) {
  std::uint32_t all = 1;
  for (std::size_t i = 0; i < computed.size(); ++i) {
    std::uint32_t flag = equal_flag(computed[i], received[i]);
    // Hides the flag's value from the optimiser, which could otherwise stop at the first 0.
    asm volatile("" : "+r"(flag));
    all &= flag;
  }
  return all == 1;
}

}  // namespace library_client::invitation
