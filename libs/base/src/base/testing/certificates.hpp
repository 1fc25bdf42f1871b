#pragma once
// Test-only: keys and certificates made at test time with OpenSSL, so no key material is
// committed: self-signed, re-issued with the same key, expired, and a test authority with the
// leaves it signs. Header-only, so no library links them.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace base::testing {

using Key = std::shared_ptr<EVP_PKEY>;
using Cert = std::shared_ptr<X509>;

inline Key new_key() {
  EVP_PKEY* k = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  if (k == nullptr) throw std::runtime_error("no test key");
  return Key(k, &EVP_PKEY_free);
}

inline std::vector<std::uint8_t> der_of(X509* cert) {
  unsigned char* out = nullptr;
  const int n = i2d_X509(cert, &out);
  if (n <= 0) throw std::runtime_error("no DER");
  std::vector<std::uint8_t> der(out, out + n);
  OPENSSL_free(out);
  return der;
}

// A key and the certificate that carries it.
struct Identity {
  Key key;
  Cert cert;
  std::vector<std::uint8_t> der() const { return der_of(cert.get()); }
};

struct Issue {
  std::string common_name = "orlumo test server";
  std::string alt_names;  // "DNS:localhost,IP:127.0.0.1"; none when empty
  bool authority = false;
  long serial = 1;
  long from_days = -1;  // validity, in days from now
  long to_days = 30;
};

// Signed by `issuer`, or by its own key when there is none.
inline Identity issue(const Key& key, const Issue& wanted, const Identity* issuer = nullptr) {
  Cert cert(X509_new(), &X509_free);
  X509* x = cert.get();
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), wanted.serial);
  X509_gmtime_adj(X509_getm_notBefore(x), wanted.from_days * 86400);
  X509_gmtime_adj(X509_getm_notAfter(x), wanted.to_days * 86400);
  X509_set_pubkey(x, key.get());
  X509_NAME* subject = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(wanted.common_name.c_str()), -1, -1, 0);
  X509_set_issuer_name(x, issuer != nullptr ? X509_get_subject_name(issuer->cert.get()) : subject);

  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer != nullptr ? issuer->cert.get() : x, x, nullptr, nullptr, 0);
  const auto add = [&](int nid, const std::string& value) {
    X509_EXTENSION* ext = X509V3_EXT_nconf_nid(nullptr, &ctx, nid, value.c_str());
    if (ext == nullptr) throw std::runtime_error("no extension " + value);
    X509_add_ext(x, ext, -1);
    X509_EXTENSION_free(ext);
  };
  add(NID_subject_key_identifier, "hash");
  if (wanted.authority) {
    add(NID_basic_constraints, "critical,CA:TRUE");
    add(NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add(NID_basic_constraints, "critical,CA:FALSE");
    add(NID_key_usage, "critical,digitalSignature");
    add(NID_ext_key_usage, "serverAuth");
  }
  if (!wanted.alt_names.empty()) add(NID_subject_alt_name, wanted.alt_names);

  EVP_PKEY* signer = issuer != nullptr ? issuer->key.get() : key.get();
  if (X509_sign(x, signer, EVP_sha256()) <= 0) throw std::runtime_error("not signed");
  return Identity{key, cert};
}

inline Identity self_signed(const Key& key = new_key()) { return issue(key, {}); }
// The same key in a new certificate, as a server renews it.
inline Identity reissued(const Identity& old) {
  return issue(old.key, {.serial = 2, .from_days = 0, .to_days = 90});
}
inline Identity expired(const Key& key) { return issue(key, {.serial = 3, .from_days = -60, .to_days = -1}); }
inline Identity authority() {
  return issue(new_key(), {.common_name = "orlumo test authority", .authority = true, .serial = 10});
}
// A new key with a leaf for "localhost" and 127.0.0.1, signed by the authority.
inline Identity signed_by(const Identity& authority) {
  return issue(new_key(), {.alt_names = "DNS:localhost,IP:127.0.0.1", .serial = 11}, &authority);
}

// The certificate as a PEM file, for a client that takes its roots from a file.
inline void write_pem(const std::string& path, const Identity& identity) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) throw std::runtime_error("no PEM file");
  const bool written = PEM_write_X509(f, identity.cert.get()) == 1;
  std::fclose(f);
  if (!written) throw std::runtime_error("no PEM written");
}

}  // namespace base::testing
