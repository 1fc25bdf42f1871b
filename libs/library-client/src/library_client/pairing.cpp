#include "library_client/pairing.hpp"

#include <openssl/err.h>
#include <poll.h>

#include "library_client/transport.hpp"

namespace library_client::pairing {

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

}  // namespace library_client::pairing
