#pragma once
// Trust in a library server's certificate, which this client decides itself: the key pinned by
// its fingerprint, the system's roots for the server's name, or at first contact anything,
// recorded. The verifier stands in for OpenSSL's chain check only; OpenSSL still checks the
// handshake signature against the certificate's key, so every kind of trust proves the server
// holds the key it showed.
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/seam.hpp"
#include "library_client/address.hpp"
#include "library_client/fingerprint.hpp"

namespace library_client::tls {

// The trust a paired client keeps.
struct Trust {
  struct Pinned {
    fingerprint::Fingerprint fingerprint;
    bool operator==(const Pinned&) const = default;
  };
  struct System {
    bool operator==(const System&) const = default;
  };
  std::variant<Pinned, System> kind;
  bool operator==(const Trust&) const = default;
};

// What the server showed, for the name the handshake is made for.
struct Presented {
  std::vector<std::vector<std::uint8_t>> chain;  // DER, the end-entity certificate first
  address::ServerName name;
};

class Verifier {
 public:
  virtual ~Verifier() = default;
  // True accepts the certificate; false fails the handshake as a certificate refusal.
  virtual bool verify(const Presented& presented) const = 0;
  virtual std::string debug() const = 0;
};

// The key alone decides: names, dates and intermediates are not looked at.
class PinnedVerifier final : public Verifier {
 public:
  explicit PinnedVerifier(fingerprint::Fingerprint pinned) : pinned_(pinned) {}
  bool verify(const Presented& presented) const override;
  std::string debug() const override;  // "PinnedVerifier(Fingerprint(...))"

 private:
  fingerprint::Fingerprint pinned_;
};

struct Seen {
  fingerprint::Fingerprint fingerprint;
  bool trusted = false;  // whether the system's roots accepted the chain for the server's name
  bool operator==(const Seen&) const = default;
};

// First contact: accepts any certificate that parses and records its key and the system's
// verdict on it. One expecting a key records what it saw too, but accepts that key alone, so a
// request meant for one server never reaches another.
class CaptureVerifier final : public Verifier {
 public:
  static std::shared_ptr<CaptureVerifier> make();
  static std::shared_ptr<CaptureVerifier> expecting(const fingerprint::Fingerprint& expected);
  explicit CaptureVerifier(std::shared_ptr<const Verifier> system,
                           std::optional<fingerprint::Fingerprint> expected = std::nullopt)
      : system_(std::move(system)), expected_(expected) {}

  bool verify(const Presented& presented) const override;
  std::string debug() const override;  // "CaptureVerifier"

  // What the latest handshake that reached the certificate showed; none before any did.
  std::optional<Seen> seen() const;

 private:
  std::shared_ptr<const Verifier> system_;
  std::optional<fingerprint::Fingerprint> expected_;
  mutable std::mutex mutex_;
  mutable std::optional<Seen> last_;
};

// The system's roots, for the server's name, dates and purpose as OpenSSL judges them.
std::shared_ptr<const Verifier> system_verifier();

// Where the system verifier finds its roots: OpenSSL's default verify paths, which the program
// never adds to. Tests put a store holding a test authority in its place.
class Roots {
 public:
  virtual ~Roots() = default;
  virtual X509_STORE* store() const = 0;
};
base::Seam<Roots>& roots_seam();

// A client configuration shared by every connection made with it: TLS 1.3 only, ALPN
// "http/1.1", no client certificate, the verifier in place of OpenSSL's chain check.
class Config {
 public:
  SSL_CTX* ctx() const;
  const std::shared_ptr<const Verifier>& verifier() const;

 private:
  friend Config config(std::shared_ptr<const Verifier> verifier);
  struct State;
  Config() = default;
  std::shared_ptr<const State> state_;
};

Config config(std::shared_ptr<const Verifier> verifier);
Config pinned_config(const fingerprint::Fingerprint& pinned);
Config trusted_config(const Trust& trust);

// One client connection made ready for a server: the name it is for kept for the verifier, and
// sent as the server name indication only when it is a DNS name. The caller sets its transport
// and runs the handshake.
class Connection {
 public:
  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  ~Connection();

  SSL* ssl() const { return ssl_.get(); }
  // Whether the verifier refused the certificate in this connection's handshake.
  bool refused() const;

 private:
  friend Connection connection(const Config& config, const address::Address& address);
  struct State;
  Connection(std::unique_ptr<State> state, SSL* ssl);

  std::unique_ptr<State> state_;  // the SSL's ex_data points here, so it must not move
  std::unique_ptr<SSL, void (*)(SSL*)> ssl_;
};

Connection connection(const Config& config, const address::Address& address);

// Why a handshake failed, taken on the thread of the call that failed, right after it.
struct HandshakeFailure {
  int ssl_error = 0;                  // SSL_get_error of that call
  int system_error = 0;               // errno, for SSL_ERROR_SYSCALL
  std::vector<unsigned long> errors;  // OpenSSL's error queue, oldest first
  bool refused = false;               // the verifier refused the certificate
};
HandshakeFailure failure_of(const Connection& connection, int result);

// A refusal by the verifier, a certificate that does not parse or carries no usable key, and a
// handshake signature that fails; never a time-out, a reset or a version or protocol mismatch.
bool is_certificate_failure(const HandshakeFailure& failure);

}  // namespace library_client::tls
