#pragma once
// The nonces a device draws when it proves an invitation or asks to join.
#include <expected>

#include "library_client/error.hpp"
#include "library_client/wire.hpp"

namespace library_client::join {

// 32 bytes from the TLS layer's secure generator; Io when it fails, and then no request is sent.
std::expected<wire::Bytes32, error::Error> random_nonce();

}  // namespace library_client::join
