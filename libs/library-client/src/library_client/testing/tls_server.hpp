#pragma once
// Test-only: a TLS server on a loopback port that completes handshakes one after another and
// records the server name indication each brought, a blocking client handshake against it, and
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

enum class Version { tls13, tls12_only };

class TlsServer {
 public:
  explicit TlsServer(const Identity& identity, Version version = Version::tls13)
      : ctx_(SSL_CTX_new(TLS_server_method()), &SSL_CTX_free) {
    detail::ignore_sigpipe();
    SSL_CTX* ctx = ctx_.get();
    if (ctx == nullptr || SSL_CTX_use_certificate(ctx, identity.cert.get()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx, identity.key.get()) != 1) {
      throw std::runtime_error("no test server identity");
    }
    if (version == Version::tls12_only) {
      SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
      SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
    } else {
      SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
    }
    SSL_CTX_set_client_hello_cb(ctx, &TlsServer::on_client_hello, this);

    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size) != 0 ||
        pipe2(stop_, O_CLOEXEC) != 0) {
      throw std::runtime_error("no loopback listener");
    }
    port_ = ntohs(at.sin_port);
    thread_ = std::thread([this] { serve(); });
  }

  ~TlsServer() {
    (void)!write(stop_[1], "x", 1);
    thread_.join();
    close(listener_);
    close(stop_[0]);
    close(stop_[1]);
  }

  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  std::uint16_t port() const { return port_; }

  // The server name indication of each client hello so far; none where there was none.
  std::vector<std::optional<std::string>> names() const {
    std::lock_guard lock(mutex_);
    return names_;
  }

 private:
  static int on_client_hello(SSL* ssl, int*, void* arg) {
    auto* self = static_cast<TlsServer*>(arg);
    const unsigned char* ext = nullptr;
    std::size_t n = 0;
    std::optional<std::string> name;
    if (SSL_client_hello_get0_ext(ssl, TLSEXT_TYPE_server_name, &ext, &n) == 1)
      name = detail::host_name_of(ext, n);
    std::lock_guard lock(self->mutex_);
    self->names_.push_back(std::move(name));
    return SSL_CLIENT_HELLO_SUCCESS;
  }

  void serve() {
    while (true) {
      pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents != 0) return;
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      detail::bound(fd);
      SSL* ssl = SSL_new(ctx_.get());
      SSL_set_fd(ssl, fd);
      if (SSL_accept(ssl) == 1) SSL_shutdown(ssl);
      SSL_free(ssl);
      ERR_clear_error();
      close(fd);
    }
  }

  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::optional<std::string>> names_;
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
