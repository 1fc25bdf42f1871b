#pragma once
// A server's key, pinned: SHA-256 of the DER SubjectPublicKeyInfo of its certificate, so a
// certificate renewed with the same key keeps its fingerprint.
#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace library_client::fingerprint {

class Fingerprint {
 public:
  using Bytes = std::array<std::uint8_t, 32>;

  explicit Fingerprint(const Bytes& bytes) : bytes_(bytes) {}

  // None unless the bytes are exactly one DER X.509 certificate.
  static std::optional<Fingerprint> of_certificate(std::span<const std::uint8_t> der);
  // 64 hexadecimal digits of either case, with any ":" and " " between or around them.
  static std::optional<Fingerprint> parse(std::string_view text);

  // Whether the certificate parses and carries this key; the time taken does not depend on
  // where the digests differ.
  bool matches(std::span<const std::uint8_t> der) const;

  // 16 groups of 4 uppercase digits separated by single spaces.
  std::string display() const;
  // "Fingerprint(" + display + ")".
  std::string debug() const;

  const Bytes& bytes() const { return bytes_; }

  bool operator==(const Fingerprint&) const = default;

 private:
  Bytes bytes_;
};

inline std::ostream& operator<<(std::ostream& out, const Fingerprint& f) { return out << f.debug(); }

}  // namespace library_client::fingerprint
