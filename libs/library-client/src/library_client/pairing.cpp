#include "library_client/pairing.hpp"

#include <openssl/err.h>
#include <poll.h>

#include "base/unicode.hpp"
#include "library_client/join.hpp"
#include "library_client/transport.hpp"
#include "library_client/wire.hpp"

namespace library_client::pairing {

namespace {

error::Error malformed() { return error::Error{error::Error::Malformed{}}; }

}  // namespace

Paired::Trust trust_to_keep(const tls::Seen& seen) { return seen.trusted ? Paired::Trust::system : Paired::Trust::pinned; }

std::expected<tls::Seen, error::Error> probe_with(const address::Address& address, const client::Options& options) {
  const auto capture = tls::CaptureVerifier::make();
  auto stream = transport::connect(address, options.connect_limit, tls::config(capture));
  if (!stream) return std::unexpected(stream.error());
  // The close notification, politely; whether it gets out in time does not matter.
  const net::Instant deadline = net::deadline_after(options.connect_limit);
  const net::NoSigpipe guard;
  while (true) {
    ERR_clear_error();
    const int r = SSL_shutdown(stream->tls.ssl());
    if (r >= 0) break;
    const int e = SSL_get_error(stream->tls.ssl(), r);
    const short events = e == SSL_ERROR_WANT_WRITE ? POLLOUT : e == SSL_ERROR_WANT_READ ? POLLIN : 0;
    if (events == 0 || net::wait_for(stream->fd.get(), events, deadline) <= 0) break;
  }
  ERR_clear_error();
  const auto seen = capture->seen();
  if (!seen) return std::unexpected(error::Error{error::Error::Unreachable{}});
  return *seen;
}

std::expected<void, error::Error> check_invitation(const address::Address& address,
                                                   const fingerprint::Fingerprint& pinned,
                                                   const invitation::Invitation& invitation,
                                                   const client::Options& options) {
  auto nonce = join::random_nonce();
  if (!nonce) return std::unexpected(nonce.error());
  auto request = wire::written(wire::InvitationProofRequest{wire::hex(invitation.lookup()), wire::hex(*nonce)});
  if (!request) return std::unexpected(request.error());
  const transport::Transport pinned_transport = client::transport_for(address, options, tls::pinned_config(pinned));
  auto body = client::body_of(client::post_json(pinned_transport, "/v1/invitations/proof", std::move(*request)),
                              {200}, client::kInvitationCap);
  if (!body) return std::unexpected(body.error());
  auto answer = wire::read<wire::InvitationProof>(*body);
  if (!answer) return std::unexpected(malformed());
  auto proof = wire::bytes_32(answer->proof);
  if (!proof) return std::unexpected(malformed());
  if (!invitation::proofs_match(invitation.proof(pinned, *nonce), *proof))
    return std::unexpected(error::Error{error::Error::NotTheServer{}});
  return {};
}

std::expected<Paired, error::Error> pair(const address::Address& address, const tls::Seen& seen,
                                         std::string_view code, std::string_view device_name,
                                         const client::Options& options) {
  const std::string name(base::unicode::trim(device_name));
  auto request = wire::written(wire::PairRequest{std::string(base::unicode::trim(code)), name});
  if (!request) return std::unexpected(request.error());
  const transport::Transport pinned = client::transport_for(address, options, tls::pinned_config(seen.fingerprint));
  auto body = client::body_of(client::post_json(pinned, "/v1/pair", std::move(*request)), {201}, client::kInvitationCap);
  if (!body) return std::unexpected(body.error());
  auto answer = wire::read<wire::PairResponse>(*body);
  if (!answer) return std::unexpected(malformed());
  auto token = token::DeviceToken::make(answer->token);
  if (!token) return std::unexpected(malformed());
  std::optional<std::string> server;
  if (answer->serverName && wire::is_server_name(*answer->serverName))
    server = std::string(base::unicode::trim(*answer->serverName));
  return Paired{address, std::move(*token), std::move(server), name, seen.fingerprint, trust_to_keep(seen)};
}

}  // namespace library_client::pairing
