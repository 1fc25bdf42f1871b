#include "library_client/join.hpp"

#include <openssl/rand.h>

#include "base/unicode.hpp"
#include "library_client/token.hpp"

namespace library_client::join {

namespace {

constexpr std::uint64_t kJoinCap = 16'384;

error::Error malformed() { return error::Error{error::Error::Malformed{}}; }

}  // namespace

std::expected<wire::Bytes32, error::Error> random_nonce() {
  wire::Bytes32 nonce{};
  if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1) {
    return std::unexpected(error::Error{error::Error::Io{std::errc::io_error}});
  }
  return nonce;
}

Joining::Joining(address::Address address, tls::Seen seen, wire::Bytes32 client_nonce, std::string request,
                 std::string server_name, wire::Bytes32 server_nonce, const client::Options& options)
    : address_(std::move(address)),
      seen_(seen),
      client_nonce_(client_nonce),
      request_(std::move(request)),
      server_name_(std::move(server_name)),
      server_nonce_(server_nonce),
      transport_(client::transport_for(address_, options, tls::pinned_config(seen.fingerprint))) {}

std::string Joining::code() const { return wire::join_code(seen_.fingerprint, client_nonce_, server_nonce_); }

std::expected<Joining::Answer, error::Error> Joining::wait() const {
  auto request = wire::written(wire::JoinWait{wire::hex(client_nonce_)});
  if (!request) return std::unexpected(request.error());
  auto body = client::body_of(client::post_json(transport_, wire::join_path(request_), std::move(*request)),
                              {200, 202}, kJoinCap);
  if (!body) return std::unexpected(body.error());
  auto answer = wire::read<wire::JoinAnswer>(*body);
  if (!answer) return std::unexpected(malformed());
  const auto* in = std::get_if<wire::JoinAnswer::LetIn>(&answer->state);
  if (in == nullptr) return Waiting{};
  auto token = token::DeviceToken::make(in->token);
  if (!token) return std::unexpected(malformed());
  std::optional<std::string> device;
  if (wire::is_device_name(in->deviceName)) device = std::string(base::unicode::trim(in->deviceName));
  return pairing::Paired{address_,  std::move(*token),     server_name_, std::move(device),
                         seen_.fingerprint, pairing::trust_to_keep(seen_)};
}

std::expected<std::shared_ptr<const Joining>, error::Error> ask_to_join(
    const address::Address& address, std::string_view device_name,
    const std::optional<fingerprint::Fingerprint>& expected, const client::Options& options) {
  auto nonce = random_nonce();
  if (!nonce) return std::unexpected(nonce.error());
  const auto capture = expected ? tls::CaptureVerifier::expecting(*expected) : tls::CaptureVerifier::make();
  const transport::Transport first = client::transport_for(address, options, tls::config(capture));
  auto request = wire::written(
      wire::JoinRequest{std::string(base::unicode::trim(device_name)), wire::commitment_of(*nonce)});
  if (!request) return std::unexpected(request.error());
  auto answer = client::post_json(first, "/v1/join", std::move(*request));
  if (!answer) return std::unexpected(answer.error());
  // The head is in, so the handshake that showed this certificate is done.
  const auto seen = capture->seen();
  if (!seen) return std::unexpected(error::Error{error::Error::Unreachable{}});
  auto body = client::body_of(std::move(answer), {202}, kJoinCap);
  if (!body) return std::unexpected(body.error());
  auto started = wire::read<wire::JoinStarted>(*body);
  if (!started) return std::unexpected(malformed());
  auto server_nonce = wire::bytes_32(started->serverNonce);
  if (!server_nonce || !wire::is_join_request(started->request) || !wire::is_server_name(started->serverName))
    return std::unexpected(malformed());
  return std::make_shared<const Joining>(address, *seen, *nonce, started->request,
                                         std::string(base::unicode::trim(started->serverName)), *server_nonce,
                                         options);
}

}  // namespace library_client::join
