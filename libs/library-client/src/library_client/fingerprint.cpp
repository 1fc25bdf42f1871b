#include "library_client/fingerprint.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <climits>
#include <memory>

#include "base/ascii.hpp"

namespace library_client::fingerprint {

namespace {

int digit_value(char c) {
  if (base::ascii::is_digit(c)) return c - '0';
  return base::ascii::to_lower(c) - 'a' + 10;
}

}  // namespace

std::optional<Fingerprint> Fingerprint::of_certificate(std::span<const std::uint8_t> der) {
  if (der.empty() || der.size() > static_cast<std::size_t>(LONG_MAX)) return std::nullopt;
  const unsigned char* p = der.data();
  std::unique_ptr<X509, decltype(&X509_free)> cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())),
                                                   &X509_free);
  // Bytes after the certificate mean the text was something else.
  if (!cert || p != der.data() + der.size()) return std::nullopt;
  const X509_PUBKEY* key = X509_get_X509_PUBKEY(cert.get());
  if (key == nullptr) return std::nullopt;
  unsigned char* spki = nullptr;
  const int length = i2d_X509_PUBKEY(key, &spki);
  if (length <= 0) return std::nullopt;
  std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(spki,
                                                                 [](unsigned char* b) { OPENSSL_free(b); });
  Bytes digest{};
  unsigned int size = 0;
  if (EVP_Digest(spki, static_cast<std::size_t>(length), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
      size != digest.size()) {
    return std::nullopt;
  }
  return Fingerprint(digest);
}

std::optional<Fingerprint> Fingerprint::parse(std::string_view text) {
  Bytes bytes{};
  std::size_t digits = 0;
  for (char c : text) {
    if (c == ':' || c == ' ') continue;
    if (!base::ascii::is_hex_digit(c) || digits == 64) return std::nullopt;
    const int v = digit_value(c);
    bytes[digits / 2] = static_cast<std::uint8_t>(digits % 2 == 0 ? v << 4 : bytes[digits / 2] | v);
    ++digits;
  }
  if (digits != 64) return std::nullopt;
  return Fingerprint(bytes);
}

bool Fingerprint::matches(std::span<const std::uint8_t> der) const {
  const auto seen = of_certificate(der);
  if (!seen) return false;
  return CRYPTO_memcmp(seen->bytes_.data(), bytes_.data(), bytes_.size()) == 0;
}

std::string Fingerprint::display() const {
  static constexpr char kUpperHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(79);
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    if (i > 0 && i % 2 == 0) out += ' ';
    out += kUpperHex[bytes_[i] >> 4];
    out += kUpperHex[bytes_[i] & 0xF];
  }
  return out;
}

std::string Fingerprint::debug() const { return "Fingerprint(" + display() + ")"; }

}  // namespace library_client::fingerprint
