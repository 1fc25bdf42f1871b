#pragma once
// SHA-256 and HMAC-SHA256 through OpenSSL's default provider.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace library_client::digest {

using Digest = std::array<std::uint8_t, 32>;

// Of the pieces one after the other, with nothing between them.
Digest sha256(std::initializer_list<std::span<const std::uint8_t>> pieces);
Digest hmac_sha256(std::span<const std::uint8_t> key,
                   std::initializer_list<std::span<const std::uint8_t>> pieces);

}  // namespace library_client::digest
