#pragma once
// First contact with a server whose trust is not known yet: a handshake that records the
// certificate's key and the system's verdict on it, and no HTTP request.
#include <expected>

#include "library_client/address.hpp"
#include "library_client/client.hpp"
#include "library_client/error.hpp"
#include "library_client/tls.hpp"

namespace library_client::pairing {

std::expected<tls::Seen, error::Error> probe_with(const address::Address& address, const client::Options& options);
inline std::expected<tls::Seen, error::Error> probe(const address::Address& address) {
  return probe_with(address, client::Options{});
}

}  // namespace library_client::pairing
