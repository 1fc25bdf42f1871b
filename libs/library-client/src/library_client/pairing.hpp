#pragma once
// Pairing with a server whose trust is not known yet: first contact (a handshake that records
// the certificate's key and the system's verdict on it, and no HTTP request), the server's proof
// that it knows an invitation code, and the pair request that brings this device's token.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "library_client/address.hpp"
#include "library_client/client.hpp"
#include "library_client/error.hpp"
#include "library_client/fingerprint.hpp"
#include "library_client/invitation.hpp"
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

  bool operator==(const Paired&) const = default;
};

// System trust when the system's roots accepted what first contact saw, else the key pinned.
Paired::Trust trust_to_keep(const tls::Seen& seen);

std::expected<tls::Seen, error::Error> probe_with(const address::Address& address, const client::Options& options);
inline std::expected<tls::Seen, error::Error> probe(const address::Address& address) {
  return probe_with(address, client::Options{});
}

// The server proves, over the key it is pinned to and a fresh nonce, that it knows the code,
// which never leaves this device: only its lookup is sent. A proof that does not match is
// NotTheServer, as a key that does not is.
std::expected<void, error::Error> check_invitation(const address::Address& address,
                                                   const fingerprint::Fingerprint& pinned,
                                                   const invitation::Invitation& invitation,
                                                   const client::Options& options = {});

// The code and the device name, both trimmed, pinned to the key first contact saw; the token
// the server issued. A server name that is no server name is left out.
std::expected<Paired, error::Error> pair(const address::Address& address, const tls::Seen& seen,
                                         std::string_view code, std::string_view device_name,
                                         const client::Options& options = {});

}  // namespace library_client::pairing
