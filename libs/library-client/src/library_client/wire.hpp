#pragma once
// What travels inside the library server's requests: paths, the JSON bodies written, the JSON
// answers read, and the text rules of ids, names, codes and 32-byte values. Everything on the
// wire is lowercase hexadecimal. Plain data and pure functions.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/json_fields.hpp"
#include "library_client/error.hpp"
#include "library_client/fingerprint.hpp"

namespace library_client::wire {

using Bytes32 = std::array<std::uint8_t, 32>;

inline constexpr std::string_view kJsonMediaType = "application/json";

// ---- Ids and tags --------------------------------------------------------------------------

// A guide's id on the server: the pqz contract's guide id shape.
class GuideId {
 public:
  GuideId() = default;  // empty: no id, only a place to read into
  static std::optional<GuideId> parse(std::string_view text);

  const std::string& text() const { return text_; }
  bool operator==(const GuideId&) const = default;

 private:
  explicit GuideId(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

// One version of a guide on the server: SHA-256 of its archive bytes, 64 lowercase digits.
class Etag {
 public:
  Etag() = default;  // empty: no tag, only a place to read into
  static std::optional<Etag> parse(std::string_view text);
  static Etag of_digest(const Bytes32& digest);

  const std::string& text() const { return text_; }
  // The digits between double quotes, for "if-match".
  std::string header() const;
  bool operator==(const Etag&) const = default;

 private:
  explicit Etag(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

inline std::ostream& operator<<(std::ostream& out, const GuideId& id) { return out << id.text(); }
inline std::ostream& operator<<(std::ostream& out, const Etag& tag) { return out << tag.text(); }

}  // namespace library_client::wire

// In a message the ids are JSON strings; another text refuses the whole message with "not a
// guide id" or "not an etag".
template <>
struct base::json::Io<library_client::wire::GuideId> {
  static Result<library_client::wire::GuideId> read(const Value& v);
  template <class J>
  static J write(const library_client::wire::GuideId& id, NonFinite) {
    return J(id.text());
  }
  static bool holds_non_finite(const library_client::wire::GuideId&) { return false; }
  static const Node& node() { return detail::scalar_node(); }
};

template <>
struct base::json::Io<library_client::wire::Etag> {
  static Result<library_client::wire::Etag> read(const Value& v);
  template <class J>
  static J write(const library_client::wire::Etag& tag, NonFinite) {
    return J(tag.text());
  }
  static bool holds_non_finite(const library_client::wire::Etag&) { return false; }
  static const Node& node() { return detail::scalar_node(); }
};

namespace library_client::wire {

// ---- Value rules ---------------------------------------------------------------------------

// Trimmed of White_Space: 1 to 64 code points, none of them U+0000-U+001F or U+007F-U+009F.
bool is_device_name(std::string_view text);
// A device name without ".".
bool is_server_name(std::string_view text);
// 32 lowercase hexadecimal digits.
bool is_join_request(std::string_view text);
// 1 to 40 bytes of a-z and "-", the first a letter.
bool is_error_code(std::string_view text);

std::string hex(std::span<const std::uint8_t> bytes);
// Exactly 64 lowercase hexadecimal digits.
std::optional<Bytes32> bytes_32(std::string_view text);

// The pqz contract's archive media type.
std::string_view pqz_media_type();

std::string guide_path(const GuideId& id);
// For a request id that passed is_join_request; nothing is escaped.
std::string join_path(std::string_view request);

// ---- Codes ---------------------------------------------------------------------------------

// Spaces and "-" dropped, a-z upper-cased; then 12 or 16 characters of the code alphabet.
std::optional<std::string> normalize_pairing_code(std::string_view text);
// Groups of 4 joined by "-".
std::string show_pairing_code(std::string_view normalized);

// SHA-256 of the nonce, in hex.
std::string commitment_of(const Bytes32& client_nonce);
// Six decimal digits from the join digest.
std::string join_code(const fingerprint::Fingerprint& fingerprint, const Bytes32& client_nonce,
                      const Bytes32& server_nonce);
// "123 456"; three bytes or fewer unchanged.
std::string show_join_code(std::string_view code);

// ---- Requests written ----------------------------------------------------------------------

struct PairRequest {
  std::string code;  // the normalised invitation code
  std::string deviceName;
  bool operator==(const PairRequest&) const = default;
};

struct JoinRequest {
  std::string deviceName;
  std::string commitment;
  bool operator==(const JoinRequest&) const = default;
};

struct JoinWait {
  std::string nonce;
  bool operator==(const JoinWait&) const = default;
};

struct InvitationProofRequest {
  std::string lookup;
  std::string nonce;
  bool operator==(const InvitationProofRequest&) const = default;
};

// ---- Answers read --------------------------------------------------------------------------

struct PairResponse {
  std::string token;
  std::optional<std::string> serverName;
  bool operator==(const PairResponse&) const = default;
};

struct JoinStarted {
  std::string request;
  std::string serverName;
  std::string serverNonce;
  bool operator==(const JoinStarted&) const = default;
};

// Chosen by "state"; written as `base::json::to_ordered(answer.state)`.
struct JoinAnswer {
  struct Waiting {
    bool operator==(const Waiting&) const = default;
  };
  struct LetIn {
    std::string token;
    std::string deviceName;
    bool operator==(const LetIn&) const = default;
  };
  std::variant<Waiting, LetIn> state;
  bool operator==(const JoinAnswer&) const = default;
};

struct InvitationResponse {
  std::string code;
  std::uint64_t expiresIn = 0;
  bool operator==(const InvitationResponse&) const = default;
};

struct InvitationProof {
  std::string proof;
  bool operator==(const InvitationProof&) const = default;
};

struct GuideSummary {
  GuideId id;
  std::string title;
  std::uint32_t steps = 0;
  std::string updatedAt;
  Etag etag;
  std::optional<Etag> coverHash;
  bool operator==(const GuideSummary&) const = default;
};

struct GuideList {
  std::vector<GuideSummary> guides;
  bool operator==(const GuideList&) const = default;
};

struct ErrorBody {
  std::string code;
  std::optional<std::string> detail;
  bool operator==(const ErrorBody&) const = default;
};

// ---- Field tables --------------------------------------------------------------------------
// Objects only; unknown keys skipped whatever they hold; a known key given twice refused.

const base::json::Fields<PairRequest>& json_fields(std::type_identity<PairRequest>);
const base::json::Fields<JoinRequest>& json_fields(std::type_identity<JoinRequest>);
const base::json::Fields<JoinWait>& json_fields(std::type_identity<JoinWait>);
const base::json::Fields<InvitationProofRequest>& json_fields(std::type_identity<InvitationProofRequest>);
const base::json::Fields<PairResponse>& json_fields(std::type_identity<PairResponse>);
const base::json::Fields<JoinStarted>& json_fields(std::type_identity<JoinStarted>);
const base::json::Fields<JoinAnswer::Waiting>& json_fields(std::type_identity<JoinAnswer::Waiting>);
const base::json::Fields<JoinAnswer::LetIn>& json_fields(std::type_identity<JoinAnswer::LetIn>);
const base::json::Fields<InvitationResponse>& json_fields(std::type_identity<InvitationResponse>);
const base::json::Fields<InvitationProof>& json_fields(std::type_identity<InvitationProof>);
const base::json::Fields<GuideSummary>& json_fields(std::type_identity<GuideSummary>);
const base::json::Fields<GuideList>& json_fields(std::type_identity<GuideList>);
const base::json::Fields<ErrorBody>& json_fields(std::type_identity<ErrorBody>);

// A whole body: exactly one JSON value, read strictly. Defined for every message above
// (requests too, for a server's side) and for JoinAnswer.
template <class Message>
base::json::Result<Message> read(std::string_view body);
template <>
base::json::Result<JoinAnswer> read<JoinAnswer>(std::string_view body);
// Straight from the parser's events: a list may be 64 MiB.
template <>
base::json::Result<GuideList> read<GuideList>(std::string_view body);

// One compact JSON object in the table's key order; Malformed when a text is not UTF-8.
template <base::json::Described Message>
std::expected<std::string, error::Error> written(const Message& message) {
  auto text = base::json::write(base::json::to_ordered(message));
  if (!text) return std::unexpected(error::Error{error::Error::Malformed{}});
  return std::move(*text);
}

}  // namespace library_client::wire
