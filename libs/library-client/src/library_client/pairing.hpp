#pragma once
// First contact with a server whose trust is not known yet: a handshake that records the
// certificate's key and the system's verdict on it, and no HTTP request.
#include <expected>
#include <optional>
#include <string>

#include "library_client/address.hpp"
#include "library_client/client.hpp"
#include "library_client/error.hpp"
#include "library_client/tls.hpp"
#include "library_client/token.hpp"

namespace library_client::pairing {

// A pairing the server agreed to: by invitation, or let in after asking to join.
struct Paired {
  enum class Trust { pinned, system };  // the trust to keep

  address::Address address;
  token::DeviceToken token;
  std::optional<std::string> server_name;
  std::optional<std::string> device_name;  // the name the server registered this device under
  fingerprint::Fingerprint fingerprint;
  Trust trust = Trust::pinned;
};

std::expected<tls::Seen, error::Error> probe_with(const address::Address& address, const client::Options& options);
inline std::expected<tls::Seen, error::Error> probe(const address::Address& address) {
  return probe_with(address, client::Options{});
}

}  // namespace library_client::pairing
