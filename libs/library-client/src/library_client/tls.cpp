#include "library_client/tls.hpp"

#include <openssl/err.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <new>

namespace library_client::tls {

namespace {

using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

struct StackFree {
  void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};
using Stack = std::unique_ptr<STACK_OF(X509), StackFree>;

CertPtr parse_der(const std::vector<std::uint8_t>& der) {
  const unsigned char* p = der.data();
  return CertPtr(d2i_X509(nullptr, &p, static_cast<long>(der.size())), &X509_free);
}

std::vector<std::uint8_t> der_of(X509* cert) {
  unsigned char* out = nullptr;
  const int length = i2d_X509(cert, &out);
  if (length <= 0) return {};
  std::vector<std::uint8_t> der(out, out + length);
  OPENSSL_free(out);
  return der;
}

class SystemVerifier final : public Verifier {
 public:
  bool verify(const Presented& presented) const override {
    if (presented.chain.empty()) return false;
    const std::shared_ptr<Roots> roots = roots_seam().get();
    CertPtr leaf = parse_der(presented.chain.front());
    Stack untrusted(sk_X509_new_null());
    if (!leaf || !untrusted) return false;
    for (std::size_t i = 1; i < presented.chain.size(); ++i) {
      CertPtr c = parse_der(presented.chain[i]);
      if (!c || sk_X509_push(untrusted.get(), c.get()) == 0) return false;
      c.release();
    }
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(),
                                                                        &X509_STORE_CTX_free);
    if (!ctx || X509_STORE_CTX_init(ctx.get(), roots->store(), leaf.get(), untrusted.get()) != 1)
      return false;
    if (X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_SSL_SERVER) != 1) return false;
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
    const std::string& name = presented.name.text;
    if (presented.name.ip) {
      if (X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str()) != 1) return false;
    } else {
      X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      if (X509_VERIFY_PARAM_set1_host(param, name.data(), name.size()) != 1) return false;
    }
    return X509_verify_cert(ctx.get()) == 1;
  }
  std::string debug() const override { return "SystemVerifier"; }
};

class DefaultRoots final : public Roots {
 public:
  DefaultRoots() : store_(X509_STORE_new(), &X509_STORE_free) {
    if (!store_) throw std::bad_alloc();
    // Without readable default paths the store is empty and nothing chains: trust is refused.
    X509_STORE_set_default_paths(store_.get());
    ERR_clear_error();
  }
  X509_STORE* store() const override { return store_.get(); }

 private:
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store_;
};

// The verifier's side of one connection, reached from the SSL through its ex_data.
struct Handshake {
  address::ServerName name;
  std::shared_ptr<const Verifier> verifier;
  bool refused = false;
};

int handshake_index() {
  static const int kIndex = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return kIndex;
}

Presented presented_by(X509_STORE_CTX* ctx, const address::ServerName& name) {
  Presented p{{}, name};
  X509* leaf = X509_STORE_CTX_get0_cert(ctx);
  if (leaf == nullptr) return p;
  p.chain.push_back(der_of(leaf));
  if (STACK_OF(X509)* untrusted = X509_STORE_CTX_get0_untrusted(ctx)) {
    for (int i = 0; i < sk_X509_num(untrusted); ++i) {
      X509* c = sk_X509_value(untrusted, i);
      if (c != leaf) p.chain.push_back(der_of(c));
    }
  }
  return p;
}

// In place of OpenSSL's chain check. A connection not made by `connection` is refused.
int verify_chain(X509_STORE_CTX* ctx, void*) {
  auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(ctx, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* h = ssl == nullptr ? nullptr : static_cast<Handshake*>(SSL_get_ex_data(ssl, handshake_index()));
  bool accepted = false;
  if (h != nullptr) {
    try {
      const Presented p = presented_by(ctx, h->name);
      accepted = !p.chain.empty() && !p.chain.front().empty() && h->verifier->verify(p);
    } catch (...) {
      accepted = false;  // nothing may unwind through OpenSSL
    }
    h->refused = !accepted;
  }
  X509_STORE_CTX_set_error(ctx, accepted ? X509_V_OK : X509_V_ERR_APPLICATION_VERIFICATION);
  return accepted ? 1 : 0;
}

bool is_certificate_reason(unsigned long e) {
  if (ERR_SYSTEM_ERROR(e) || ERR_GET_LIB(e) != ERR_LIB_SSL) return false;
  switch (ERR_GET_REASON(e)) {
    case SSL_R_CERTIFICATE_VERIFY_FAILED:  // the verifier's refusal
    case ERR_R_ASN1_LIB:                   // a certificate that does not parse
    case SSL_R_CERT_LENGTH_MISMATCH:
    case SSL_R_UNABLE_TO_FIND_PUBLIC_KEY_PARAMETERS:
    case SSL_R_UNKNOWN_CERTIFICATE_TYPE:
    case SSL_R_WRONG_CERTIFICATE_TYPE:
    case SSL_R_BAD_ECC_CERT:
    case SSL_R_BAD_SIGNATURE:  // CertificateVerify made with another key
    case SSL_R_WRONG_SIGNATURE_LENGTH:
    case SSL_R_WRONG_SIGNATURE_SIZE:
    case SSL_R_WRONG_SIGNATURE_TYPE:
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---- Verifiers -------------------------------------------------------------------------------

bool PinnedVerifier::verify(const Presented& presented) const {
  return !presented.chain.empty() && pinned_.matches(presented.chain.front());
}

std::string PinnedVerifier::debug() const { return "PinnedVerifier(" + pinned_.debug() + ")"; }

std::shared_ptr<CaptureVerifier> CaptureVerifier::make() {
  return std::make_shared<CaptureVerifier>(system_verifier());
}

std::shared_ptr<CaptureVerifier> CaptureVerifier::expecting(const fingerprint::Fingerprint& expected) {
  return std::make_shared<CaptureVerifier>(system_verifier(), expected);
}

bool CaptureVerifier::verify(const Presented& presented) const {
  if (presented.chain.empty()) return false;
  const auto fingerprint = fingerprint::Fingerprint::of_certificate(presented.chain.front());
  if (!fingerprint) return false;
  bool trusted = false;
  try {
    trusted = system_->verify(presented);
  } catch (...) {
    trusted = false;  // the system's failure is a verdict here, not a failure
  }
  std::lock_guard lock(mutex_);
  last_ = Seen{*fingerprint, trusted};
  return !expected_ || *expected_ == *fingerprint;
}

std::string CaptureVerifier::debug() const { return "CaptureVerifier"; }

std::optional<Seen> CaptureVerifier::seen() const {
  std::lock_guard lock(mutex_);
  return last_;
}

std::shared_ptr<const Verifier> system_verifier() { return std::make_shared<SystemVerifier>(); }

base::Seam<Roots>& roots_seam() {
  static base::Seam<Roots> seam([] { return std::make_shared<DefaultRoots>(); });
  return seam;
}

// ---- Configuration ---------------------------------------------------------------------------

struct Config::State {
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx{nullptr, &SSL_CTX_free};
  std::shared_ptr<const Verifier> verifier;
};

SSL_CTX* Config::ctx() const { return state_->ctx.get(); }
const std::shared_ptr<const Verifier>& Config::verifier() const { return state_->verifier; }

Config config(std::shared_ptr<const Verifier> verifier) {
  auto state = std::make_shared<Config::State>();
  state->ctx.reset(SSL_CTX_new(TLS_client_method()));
  SSL_CTX* ctx = state->ctx.get();
  if (ctx == nullptr) throw std::bad_alloc();
  static constexpr unsigned char kAlpn[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
  if (SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION) != 1 ||
      SSL_CTX_set_alpn_protos(ctx, kAlpn, sizeof kAlpn) != 0) {
    throw std::bad_alloc();
  }
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_cert_verify_callback(ctx, verify_chain, nullptr);
  state->verifier = std::move(verifier);
  Config made;
  made.state_ = std::move(state);
  return made;
}

Config pinned_config(const fingerprint::Fingerprint& pinned) {
  return config(std::make_shared<PinnedVerifier>(pinned));
}

Config trusted_config(const Trust& trust) {
  if (const auto* pinned = std::get_if<Trust::Pinned>(&trust.kind)) return pinned_config(pinned->fingerprint);
  return config(system_verifier());
}

// ---- Connections -----------------------------------------------------------------------------

struct Connection::State {
  Handshake handshake;
};

Connection::Connection(std::unique_ptr<State> state, SSL* ssl)
    : state_(std::move(state)), ssl_(ssl, &SSL_free) {}
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;
Connection::~Connection() = default;

bool Connection::refused() const { return state_->handshake.refused; }

Connection connection(const Config& config, const address::Address& address) {
  auto state = std::make_unique<Connection::State>();
  state->handshake.name = address.server_name();
  state->handshake.verifier = config.verifier();
  SSL* ssl = SSL_new(config.ctx());
  if (ssl == nullptr) throw std::bad_alloc();
  Connection made(std::move(state), ssl);
  if (SSL_set_ex_data(ssl, handshake_index(), &made.state_->handshake) != 1) throw std::bad_alloc();
  if (!made.state_->handshake.name.ip &&
      SSL_set_tlsext_host_name(ssl, made.state_->handshake.name.text.c_str()) != 1) {
    throw std::bad_alloc();
  }
  return made;
}

HandshakeFailure failure_of(const Connection& connection, int result) {
  const int system_error = errno;
  HandshakeFailure f;
  f.ssl_error = SSL_get_error(connection.ssl(), result);
  if (f.ssl_error == SSL_ERROR_SYSCALL) f.system_error = system_error;
  while (const unsigned long e = ERR_get_error()) f.errors.push_back(e);
  f.refused = connection.refused();
  return f;
}

bool is_certificate_failure(const HandshakeFailure& failure) {
  if (failure.refused) return true;
  for (unsigned long e : failure.errors) {
    if (is_certificate_reason(e)) return true;
  }
  return false;
}

}  // namespace library_client::tls
