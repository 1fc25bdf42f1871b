#pragma once
// Test-only: the loopback listener the test servers share, a blocking client handshake, and
// roots of one test authority for the system verifier.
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

#include "library_client/address.hpp"
#include "library_client/testing/certificates.hpp"
#include "library_client/tls.hpp"

namespace library_client::testing {

namespace detail {

// A peer that closed first must not end the test process when a last record is written.
inline void ignore_sigpipe() { std::signal(SIGPIPE, SIG_IGN); }

// Every socket a test opens gives up after this long, so a fault cannot hang the run.
inline void bound(int fd) {
  timeval t{.tv_sec = 10, .tv_usec = 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
}

// The host name of a server_name extension: list length, type 0, name length, name.
inline std::optional<std::string> host_name_of(const unsigned char* ext, std::size_t n) {
  if (n < 5 || ext[2] != 0) return std::nullopt;
  const std::size_t len = static_cast<std::size_t>(ext[3]) << 8 | ext[4];
  if (5 + len > n) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(ext + 5), len);
}

// A socket listening on 127.0.0.1 at a port of the system's choice, which goes into `port`.
inline int loopback_listener(std::uint16_t& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
    throw std::runtime_error("no loopback listener");
  }
  port = ntohs(at.sin_port);
  return fd;
}

}  // namespace detail

// A store of one authority, for the system verifier's roots.
class TestRoots final : public tls::Roots {
 public:
  explicit TestRoots(const Identity& authority) : store_(X509_STORE_new(), &X509_STORE_free) {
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
  detail::ignore_sigpipe();
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("no socket");
  detail::bound(fd);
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
