#pragma once
// Test-only: a blocking client handshake, and roots of one test authority for the system
// verifier.
// Header-only, so no library links them.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/certificates.hpp"
#include "base/testing/loopback.hpp"
#include "library_client/address.hpp"
#include "library_client/tls.hpp"

namespace library_client::testing {

// A store of one authority, for the system verifier's roots.
class TestRoots final : public tls::Roots {
 public:
  explicit TestRoots(const base::testing::Identity& authority) : store_(X509_STORE_new(), &X509_STORE_free) {
    if (!store_ || X509_STORE_add_cert(store_.get(), authority.cert.get()) != 1) {
      throw std::runtime_error("no test roots");
    }
  }
  X509_STORE* store() const override { return store_.get(); }

 private:
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store_;
};

// A blocking handshake with `config` for `address`, over TCP to the loopback port of `address`
// whatever its host.
inline std::expected<void, tls::HandshakeFailure> handshake(const tls::Config& config,
                                                            const address::Address& address) {
  base::testing::detail::ignore_sigpipe();
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("no socket");
  base::testing::detail::bound(fd);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  at.sin_port = htons(address.port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
    close(fd);
    throw std::runtime_error("no loopback connection");
  }
  tls::Connection c = tls::connection(config, address);
  SSL_set_fd(c.ssl(), fd);
  ERR_clear_error();
  const int result = SSL_connect(c.ssl());
  std::expected<void, tls::HandshakeFailure> outcome;
  if (result == 1) {
    SSL_shutdown(c.ssl());
  } else {
    outcome = std::unexpected(tls::failure_of(c, result));
  }
  close(fd);
  return outcome;
}

}  // namespace library_client::testing
