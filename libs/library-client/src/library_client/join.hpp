#pragma once
// Asking a server to let this device join: the join request commits to a secret nonce, both
// sides show the same six-digit code made from the server's key and both nonces, and the device
// then waits, revealing its nonce with each wait request, until it is let in or turned away.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "library_client/address.hpp"
#include "library_client/client.hpp"
#include "library_client/error.hpp"
#include "library_client/fingerprint.hpp"
#include "library_client/pairing.hpp"
#include "library_client/tls.hpp"
#include "library_client/transport.hpp"
#include "library_client/wire.hpp"

namespace library_client::join {

// 32 bytes from the TLS layer's secure generator; Io when it fails, and then no request is sent.
std::expected<wire::Bytes32, error::Error> random_nonce();

// One join request the server accepted. Immutable, so the pending slot and a running wait share it.
class Joining {
 public:
  struct Waiting {
    bool operator==(const Waiting&) const = default;
  };
  using Answer = std::variant<Waiting, pairing::Paired>;

  Joining(address::Address address, tls::Seen seen, wire::Bytes32 client_nonce, std::string request,
          std::string server_name, wire::Bytes32 server_nonce, const client::Options& options);

  // One wait request, pinned to the key seen when asking. Let in brings the token and the name
  // the server registered this device under, kept only when it is a device name.
  std::expected<Answer, error::Error> wait() const;

  const address::Address& address() const { return address_; }
  const tls::Seen& seen() const { return seen_; }
  const std::string& request() const { return request_; }
  const std::string& server_name() const { return server_name_; }
  const wire::Bytes32& server_nonce() const { return server_nonce_; }
  // The six digits both sides show.
  std::string code() const;

 private:
  address::Address address_;
  tls::Seen seen_;
  wire::Bytes32 client_nonce_;
  std::string request_;
  std::string server_name_;
  wire::Bytes32 server_nonce_;
  transport::Transport transport_;
};

// The join request at first contact, with the device name trimmed. With an expected key the
// handshake accepts that key alone, so the request reaches no other server (NotTheServer).
std::expected<std::shared_ptr<const Joining>, error::Error> ask_to_join(
    const address::Address& address, std::string_view device_name,
    const std::optional<fingerprint::Fingerprint>& expected = std::nullopt, const client::Options& options = {});

}  // namespace library_client::join
