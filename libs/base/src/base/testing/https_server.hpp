#pragma once
// Test-only: a scripted HTTPS server on a loopback port. Each connection runs the next script
// (the last one repeats; by default it holds the connection until the client goes) on the
// server's thread, one connection after another; the raw request bytes it read and the server
// name indication of each client hello are kept. Scripts read heads and bodies, answer with
// whatever bytes they like, pause, stall until the client goes, or close. Header-only.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/testing/certificates.hpp"
#include "base/testing/loopback.hpp"

namespace base::testing {

// Thrown inside a script when the server stops or the client has gone.
struct PeerGone {};

// One connection as its script sees it.
class Peer {
 public:
  Peer(SSL* ssl, int fd, int stop, std::function<void(std::string_view)> record)
      : ssl_(ssl), fd_(fd), stop_(stop), record_(std::move(record)) {}

  // The request head with its empty line.
  std::string read_head() {
    while (true) {
      const std::size_t end = pending_.find("\r\n\r\n");
      if (end != std::string::npos) return take(end + 4);
      more();
    }
  }
  std::string read_bytes(std::size_t n) {
    while (pending_.size() < n) more();
    return take(n);
  }
  // Body bytes read and dropped, unrecorded (for large bodies).
  void discard(std::uint64_t n) {
    recording_ = false;
    while (n > 0) {
      if (pending_.empty()) more();
      const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, pending_.size()));
      pending_.erase(0, k);
      n -= k;
    }
    recording_ = true;
  }
  // A head and the body its content-length announces.
  std::string read_request() {
    std::string head = read_head();
    return head + read_bytes(length_of(head));
  }
  static std::size_t length_of(std::string_view head) {
    const std::size_t at = head.find("\r\ncontent-length: ");
    if (at == std::string_view::npos) return 0;
    return static_cast<std::size_t>(std::stoull(std::string(head.substr(at + 18))));
  }
  static bool expects_continue(std::string_view head) {
    std::string lower(head);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find("\r\nexpect: 100-continue") != std::string::npos;
  }

  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      std::size_t n = 0;
      if (SSL_write_ex(ssl_, bytes.data(), bytes.size(), &n) != 1) throw PeerGone{};
      bytes.remove_prefix(n);
    }
  }
  // Each part in a TLS record of its own, the records in one TCP segment, so they arrive
  // together.
  void send_together(const std::vector<std::string>& parts) {
    int on = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_CORK, &on, sizeof on);
    for (const std::string& part : parts) send(part);
    on = 0;
    setsockopt(fd_, IPPROTO_TCP, TCP_CORK, &on, sizeof on);
  }
  // Waits, unless the server stops first.
  void pause(std::chrono::milliseconds d) {
    pollfd p{stop_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(d.count())) > 0) throw PeerGone{};
  }
  // Holds the connection until the client closes it or the server stops; true when the
  // client sent its close notification.
  bool wait_closed() {
    try {
      while (true) more();
    } catch (const PeerGone&) {
    }
    return close_notify_;
  }
  bool close_notify() const { return close_notify_; }

 private:
  std::string take(std::size_t n) {
    std::string out = pending_.substr(0, n);
    pending_.erase(0, n);
    return out;
  }
  void more() {
    if (SSL_pending(ssl_) == 0) {
      pollfd p[2] = {{fd_, POLLIN, 0}, {stop_, POLLIN, 0}};
      if (::poll(p, 2, 10'000) <= 0 || p[1].revents != 0) throw PeerGone{};
    }
    char buffer[64 * 1024];
    std::size_t n = 0;
    if (SSL_read_ex(ssl_, buffer, sizeof buffer, &n) != 1) {
      close_notify_ = SSL_get_error(ssl_, 0) == SSL_ERROR_ZERO_RETURN;
      throw PeerGone{};
    }
    pending_.append(buffer, n);
    if (recording_) record_(std::string_view(buffer, n));
  }

  SSL* ssl_;
  int fd_;
  int stop_;
  std::function<void(std::string_view)> record_;
  std::string pending_;
  bool recording_ = true;
  bool close_notify_ = false;
};

// "HTTP/1.1 <status> X", the header lines as given, an empty line and the body.
inline std::string answer(int status, const std::vector<std::string>& headers = {}, std::string_view body = {}) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " X\r\n";
  for (const std::string& h : headers) out += h + "\r\n";
  return out + "\r\n" + std::string(body);
}
// An answer with content-length.
inline std::string answer_with(int status, std::string_view body, std::vector<std::string> headers = {}) {
  headers.insert(headers.begin(), "content-length: " + std::to_string(body.size()));
  return answer(status, headers, body);
}
// The body in the chunked coding, `size` bytes a chunk, with a trailer.
inline std::string chunked(std::string_view body, std::size_t size) {
  std::string out;
  for (std::size_t at = 0; at < body.size(); at += size) {
    const std::string_view piece = body.substr(at, size);
    char line[32];
    std::snprintf(line, sizeof line, "%zx\r\n", piece.size());
    out += line;
    out += piece;
    out += "\r\n";
  }
  return out + "0\r\nx-trailer: 1\r\n\r\n";
}

enum class Mode { tls13, tls12_only, no_handshake };

class HttpsServer {
 public:
  using Script = std::function<void(Peer&)>;

  explicit HttpsServer(const Identity& identity, Mode mode = Mode::tls13)
      : ctx_(SSL_CTX_new(TLS_server_method()), &SSL_CTX_free), mode_(mode) {
    detail::ignore_sigpipe();
    SSL_CTX* ctx = ctx_.get();
    if (ctx == nullptr || SSL_CTX_use_certificate(ctx, identity.cert.get()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx, identity.key.get()) != 1) {
      throw std::runtime_error("no test server identity");
    }
    SSL_CTX_set_min_proto_version(ctx, mode == Mode::tls12_only ? TLS1_2_VERSION : TLS1_3_VERSION);
    if (mode == Mode::tls12_only) SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_client_hello_cb(ctx, &HttpsServer::on_client_hello, this);
    listener_ = detail::loopback_listener(port_);
    if (pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("no stop pipe");
    thread_ = std::thread([this] { serve(); });
  }

  ~HttpsServer() {
    (void)!write(stop_[1], "x", 1);
    thread_.join();
    close(listener_);
    close(stop_[0]);
    close(stop_[1]);
  }
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  std::uint16_t port() const { return port_; }

  // The script of the next connection not yet scripted; the last one repeats.
  void then(Script script) {
    std::lock_guard lock(mutex_);
    scripts_.push_back(std::move(script));
  }

  // The bytes each connection's script read, in order of the connections.
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // Blocks until `n` connections have ended (each bounded by the sockets' own time-outs).
  void wait_done(std::size_t n) {
    std::unique_lock lock(mutex_);
    done_cv_.wait(lock, [&] { return done_ >= n; });
  }
  std::size_t accepted() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
  }
  // The server name indication of each client hello so far; none where there was none.
  std::vector<std::optional<std::string>> names() const {
    std::lock_guard lock(mutex_);
    return names_;
  }

 private:
  static int on_client_hello(SSL* ssl, int*, void* arg) {
    auto* self = static_cast<HttpsServer*>(arg);
    const unsigned char* ext = nullptr;
    std::size_t n = 0;
    std::optional<std::string> name;
    if (SSL_client_hello_get0_ext(ssl, TLSEXT_TYPE_server_name, &ext, &n) == 1) name = detail::host_name_of(ext, n);
    std::lock_guard lock(self->mutex_);
    self->names_.push_back(std::move(name));
    return SSL_CLIENT_HELLO_SUCCESS;
  }

  Script next_script() {
    std::lock_guard lock(mutex_);
    if (scripts_.empty()) return [](Peer& p) { p.wait_closed(); };
    Script s = scripts_.front();
    if (scripts_.size() > 1) scripts_.pop_front();
    return s;
  }

  void serve() {
    while (true) {
      const int fd = detail::accept_next(listener_, stop_[0]);
      if (fd < 0) return;
      std::size_t index = 0;
      {
        std::lock_guard lock(mutex_);
        index = requests_.size();
        requests_.emplace_back();
      }
      detail::bound(fd);
      const int on = 1;  // answers go out as written, as a real server's would
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      if (mode_ == Mode::no_handshake) {
        // Reads and drops what comes until the client goes or the server stops.
        while (true) {
          pollfd p[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
          if (poll(p, 2, 10'000) <= 0 || p[1].revents != 0) break;
          char sink[4096];
          if (read(fd, sink, sizeof sink) <= 0) break;
        }
      } else {
        SSL* ssl = SSL_new(ctx_.get());
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
          Peer peer(ssl, fd, stop_[0], [this, index](std::string_view bytes) {
            std::lock_guard lock(mutex_);
            requests_[index].append(bytes);
          });
          try {
            next_script()(peer);
            SSL_shutdown(ssl);
          } catch (const PeerGone&) {
          }
        }
        SSL_free(ssl);
        ERR_clear_error();
      }
      close(fd);
      std::lock_guard lock(mutex_);
      ++done_;
      done_cv_.notify_all();
    }
  }

  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx_;
  Mode mode_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable done_cv_;
  std::deque<Script> scripts_;
  std::vector<std::string> requests_;
  std::vector<std::optional<std::string>> names_;
  std::size_t done_ = 0;
};

// A port on 127.0.0.1 where nothing listens: taken, then let go.
inline std::uint16_t closed_port() {
  std::uint16_t port = 0;
  close(detail::loopback_listener(port));
  return port;
}

}  // namespace base::testing
