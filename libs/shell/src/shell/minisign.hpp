#pragma once
// Release signatures in the minisign format, checked with OpenSSL: an Ed25519 signature over
// the archive's BLAKE2b-512 digest ("ED"), and a global signature over that signature and the
// trusted comment, which names the release's version ("version:<v>" among its tab-separated
// fields). The legacy form that signs the archive itself ("Ed") is refused.
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace shell::minisign {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The key as configured: the base64 of a public key file ("untrusted comment: ..." and one
// line holding "Ed", the key id and the key in base64). A reason in words otherwise.
std::expected<PublicKey, std::string> read_public_key(std::string_view configured);

// A release's signature text: the base64 of a signature file.
std::expected<Signature, std::string> read_signature(std::string_view text);

// Holds when the key ids agree, both signatures verify with the key and the trusted comment
// names exactly `version`.
std::expected<void, std::string> verify(std::string_view archive, const Signature& signature, const PublicKey& key,
                                        std::string_view version);

}  // namespace shell::minisign
