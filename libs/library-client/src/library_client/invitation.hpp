#pragma once
// An invitation code and the proof that the server reached knows it: the device sends a one-way
// lookup of the code, the server answers with an HMAC under a key only a holder of the code
// can derive, bound to the certificate fingerprint the device saw.
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "library_client/fingerprint.hpp"
#include "library_client/wire.hpp"

namespace library_client::invitation {

class Invitation {
 public:
  // Trimmed of White_Space, then normalised; none for anything that is not a code.
  static std::optional<Invitation> parse(std::string_view text);

  // The normalised code: what is sent and what the digests take.
  const std::string& text() const { return text_; }
  // Groups of four joined by "-".
  std::string display() const;

  wire::Bytes32 lookup() const;
  wire::Bytes32 proof(const fingerprint::Fingerprint& fingerprint, const wire::Bytes32& client_nonce) const;

  bool operator==(const Invitation&) const = default;

 private:
  explicit Invitation(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

inline std::ostream& operator<<(std::ostream& out, const Invitation& i) { return out << i.display(); }

// SHA-256 of the lookup label, a zero byte and the code.
wire::Bytes32 lookup_of(std::string_view code);
// SHA-256 of the key label, a zero byte and the code.
wire::Bytes32 key_of(std::string_view code);
// HMAC-SHA256 under the key of the proof label, a zero byte, the fingerprint and the nonce.
wire::Bytes32 proof_with(const wire::Bytes32& key, const fingerprint::Fingerprint& fingerprint,
                         const wire::Bytes32& client_nonce);

// Every byte pair compared and the results combined, so the time taken does not tell a server
// which byte of its guess was wrong.
bool proofs_match(const wire::Bytes32& computed, const wire::Bytes32& received);

}  // namespace library_client::invitation
