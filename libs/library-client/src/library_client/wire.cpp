#include "library_client/wire.hpp"

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "library_client/digest.hpp"
#include "library_client/labels.hpp"
#include "pqz/contract.hpp"
#include "pqz/entry.hpp"

namespace library_client::wire {

namespace json = base::json;

namespace {

constexpr std::string_view kCodeAlphabet = "ABCDEFGHJKMNPQRSTVWXYZ23456789";

bool is_lower_hex(std::string_view text, std::size_t digits) {
  if (text.size() != digits) return false;
  for (char c : text) {
    if (!base::ascii::is_lower_hex_digit(c)) return false;
  }
  return true;
}

int lower_hex_value(char c) { return base::ascii::is_digit(c) ? c - '0' : c - 'a' + 10; }

bool is_name(std::string_view text, bool server) {
  if (!base::unicode::is_valid_utf8(text)) return false;
  const std::string_view name = base::unicode::trim(text);
  const std::size_t count = base::unicode::count_code_points(name);
  if (count < 1 || count > 64) return false;
  for (std::size_t i = 0; i < name.size();) {
    const auto d = base::unicode::decode_at(name, i);
    if (!d) return false;
    const char32_t c = d->scalar;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    if (server && c == U'.') return false;
    i += d->length;
  }
  return true;
}

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

constexpr std::uint8_t kZero[1] = {0};

// Every message: an object, its unknown keys skipped, a known key given twice refused.
constexpr json::Form kMessage{
    .unknown = json::Unknown::skip, .array_form = false, .repeats = json::Repeats::declared_refused};

// Repeats inside what is skipped are no concern of the message.
template <class Message>
const json::ReadOptions& read_options() {
  static const json::ReadOptions kOptions{.duplicates_of_key =
                                              json::repeats_of<Message>(json::Duplicates::last_wins)};
  return kOptions;
}

}  // namespace

// ---- Ids and tags --------------------------------------------------------------------------

std::optional<GuideId> GuideId::parse(std::string_view text) {
  if (!pqz::entry::is_guide_id(text)) return std::nullopt;
  return GuideId(std::string(text));
}

std::optional<Etag> Etag::parse(std::string_view text) {
  if (!is_lower_hex(text, 64)) return std::nullopt;
  return Etag(std::string(text));
}

Etag Etag::of_digest(const Bytes32& digest) { return Etag(hex(digest)); }

std::string Etag::header() const { return "\"" + text_ + "\""; }

// ---- Value rules ---------------------------------------------------------------------------

bool is_device_name(std::string_view text) { return is_name(text, false); }
bool is_server_name(std::string_view text) { return is_name(text, true); }
bool is_join_request(std::string_view text) { return is_lower_hex(text, 32); }

bool is_error_code(std::string_view text) {
  if (text.empty() || text.size() > 40 || !base::ascii::is_lower(text.front())) return false;
  for (char c : text) {
    if (!base::ascii::is_lower(c) && c != '-') return false;
  }
  return true;
}

std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kLowerHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out += kLowerHex[b >> 4];
    out += kLowerHex[b & 0xF];
  }
  return out;
}

std::optional<Bytes32> bytes_32(std::string_view text) {
  if (!is_lower_hex(text, 64)) return std::nullopt;
  Bytes32 out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<std::uint8_t>(lower_hex_value(text[2 * i]) << 4 | lower_hex_value(text[2 * i + 1]));
  }
  return out;
}

std::string_view pqz_media_type() { return pqz::contract::contract().mimetype; }

std::string guide_path(const GuideId& id) { return "/v1/guides/" + id.text(); }
std::string join_path(std::string_view request) { return "/v1/join/" + std::string(request); }

// ---- Codes ---------------------------------------------------------------------------------

std::optional<std::string> normalize_pairing_code(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' || c == '-') continue;
    out += base::ascii::to_upper(c);
    if (out.size() > 16) return std::nullopt;
  }
  if (out.size() != 12 && out.size() != 16) return std::nullopt;
  for (char c : out) {
    if (kCodeAlphabet.find(c) == std::string_view::npos) return std::nullopt;
  }
  return out;
}

std::string show_pairing_code(std::string_view normalized) {
  std::string out;
  for (std::size_t i = 0; i < normalized.size(); i += 4) {
    if (i > 0) out += '-';
    out += normalized.substr(i, 4);
  }
  return out;
}

std::string commitment_of(const Bytes32& client_nonce) { return hex(digest::sha256({client_nonce})); }

std::string join_code(const fingerprint::Fingerprint& fingerprint, const Bytes32& client_nonce,
                      const Bytes32& server_nonce) {
  const digest::Digest d = digest::sha256(
      {bytes_of(labels::kLabels.join), kZero, fingerprint.bytes(), client_nonce, server_nonce});
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < 8; ++i) n = n << 8 | d[i];
  std::string code = std::to_string(n % 1'000'000);
  return std::string(6 - code.size(), '0') + code;
}

std::string show_join_code(std::string_view code) {
  if (code.size() <= 3) return std::string(code);
  return std::string(code.substr(0, 3)) + " " + std::string(code.substr(3));
}

// ---- Field tables --------------------------------------------------------------------------

const json::Fields<PairRequest>& json_fields(std::type_identity<PairRequest>) {
  static const json::Fields<PairRequest> kFields{"PairRequest",
                                                 {
                                                     json::field("code", &PairRequest::code),
                                                     json::field("deviceName", &PairRequest::deviceName),
                                                 },
                                                 kMessage};
  return kFields;
}

const json::Fields<JoinRequest>& json_fields(std::type_identity<JoinRequest>) {
  static const json::Fields<JoinRequest> kFields{"JoinRequest",
                                                 {
                                                     json::field("deviceName", &JoinRequest::deviceName),
                                                     json::field("commitment", &JoinRequest::commitment),
                                                 },
                                                 kMessage};
  return kFields;
}

const json::Fields<JoinWait>& json_fields(std::type_identity<JoinWait>) {
  static const json::Fields<JoinWait> kFields{"JoinWait", {json::field("nonce", &JoinWait::nonce)}, kMessage};
  return kFields;
}

const json::Fields<InvitationProofRequest>& json_fields(std::type_identity<InvitationProofRequest>) {
  static const json::Fields<InvitationProofRequest> kFields{
      "InvitationProofRequest",
      {
          json::field("lookup", &InvitationProofRequest::lookup),
          json::field("nonce", &InvitationProofRequest::nonce),
      },
      kMessage};
  return kFields;
}

const json::Fields<PairResponse>& json_fields(std::type_identity<PairResponse>) {
  static const json::Fields<PairResponse> kFields{"PairResponse",
                                                  {
                                                      json::field("token", &PairResponse::token),
                                                      json::field("serverName", &PairResponse::serverName),
                                                  },
                                                  kMessage};
  return kFields;
}

const json::Fields<JoinStarted>& json_fields(std::type_identity<JoinStarted>) {
  static const json::Fields<JoinStarted> kFields{"JoinStarted",
                                                 {
                                                     json::field("request", &JoinStarted::request),
                                                     json::field("serverName", &JoinStarted::serverName),
                                                     json::field("serverNonce", &JoinStarted::serverNonce),
                                                 },
                                                 kMessage};
  return kFields;
}

const json::Fields<JoinAnswer::Waiting>& json_fields(std::type_identity<JoinAnswer::Waiting>) {
  static const json::Fields<JoinAnswer::Waiting> kFields{
      "Waiting", {json::tag<JoinAnswer::Waiting>("state", "waiting")}, kMessage};
  return kFields;
}

const json::Fields<JoinAnswer::LetIn>& json_fields(std::type_identity<JoinAnswer::LetIn>) {
  static const json::Fields<JoinAnswer::LetIn> kFields{
      "LetIn",
      {
          json::tag<JoinAnswer::LetIn>("state", "letIn"),
          json::field("token", &JoinAnswer::LetIn::token),
          json::field("deviceName", &JoinAnswer::LetIn::deviceName),
      },
      kMessage};
  return kFields;
}

const json::Fields<InvitationResponse>& json_fields(std::type_identity<InvitationResponse>) {
  static const json::Fields<InvitationResponse> kFields{
      "InvitationResponse",
      {
          json::field("code", &InvitationResponse::code),
          json::field("expiresIn", &InvitationResponse::expiresIn),
      },
      kMessage};
  return kFields;
}

const json::Fields<InvitationProof>& json_fields(std::type_identity<InvitationProof>) {
  static const json::Fields<InvitationProof> kFields{
      "InvitationProof", {json::field("proof", &InvitationProof::proof)}, kMessage};
  return kFields;
}

const json::Fields<GuideSummary>& json_fields(std::type_identity<GuideSummary>) {
  static const json::Fields<GuideSummary> kFields{"GuideSummary",
                                                  {
                                                      json::field("id", &GuideSummary::id),
                                                      json::field("title", &GuideSummary::title),
                                                      json::field("steps", &GuideSummary::steps),
                                                      json::field("updatedAt", &GuideSummary::updatedAt),
                                                      json::field("etag", &GuideSummary::etag),
                                                      json::field("coverHash", &GuideSummary::coverHash),
                                                  },
                                                  kMessage};
  return kFields;
}

const json::Fields<GuideList>& json_fields(std::type_identity<GuideList>) {
  static const json::Fields<GuideList> kFields{
      "GuideList", {json::field("guides", &GuideList::guides)}, kMessage};
  return kFields;
}

const json::Fields<ErrorBody>& json_fields(std::type_identity<ErrorBody>) {
  static const json::Fields<ErrorBody> kFields{"ErrorBody",
                                               {
                                                   json::field("code", &ErrorBody::code),
                                                   json::field("detail", &ErrorBody::detail),
                                               },
                                               kMessage};
  return kFields;
}

// ---- Reading a body ------------------------------------------------------------------------

template <class Message>
json::Result<Message> read(std::string_view body) {
  return json::decode<Message>(body, read_options<Message>());
}

template json::Result<PairRequest> read<PairRequest>(std::string_view);
template json::Result<JoinRequest> read<JoinRequest>(std::string_view);
template json::Result<JoinWait> read<JoinWait>(std::string_view);
template json::Result<InvitationProofRequest> read<InvitationProofRequest>(std::string_view);
template json::Result<PairResponse> read<PairResponse>(std::string_view);
template json::Result<JoinStarted> read<JoinStarted>(std::string_view);
template json::Result<InvitationResponse> read<InvitationResponse>(std::string_view);
template json::Result<InvitationProof> read<InvitationProof>(std::string_view);
template json::Result<GuideSummary> read<GuideSummary>(std::string_view);
template json::Result<ErrorBody> read<ErrorBody>(std::string_view);

// "state" picks the record; only then is it known whether "token" and "deviceName" are keys
// of the answer (a repeat refused) or skipped ones, so a let-in answer is read a second time.
template <>
json::Result<JoinAnswer> read<JoinAnswer>(std::string_view body) {
  auto value = json::parse(body, read_options<JoinAnswer::Waiting>());
  if (!value) return std::unexpected(json::Error{value.error().message});
  if (!value->is_object())
    return std::unexpected(
        json::Error{"invalid type: " + json::describe(*value) + ", expected struct JoinAnswer"});
  const auto state = value->find("state");
  if (state == value->end()) return std::unexpected(json::Error{"missing field `state`"});
  auto name = json::as_string(*state);
  if (!name) return std::unexpected(std::move(name.error()));
  if (*name == "waiting") return JoinAnswer{JoinAnswer::Waiting{}};
  if (*name == "letIn") {
    auto let_in = read<JoinAnswer::LetIn>(body);
    if (!let_in) return std::unexpected(std::move(let_in.error()));
    return JoinAnswer{std::move(*let_in)};
  }
  return std::unexpected(json::Error{"unknown variant `" + *name + "`, expected one of `waiting`, `letIn`"});
}

template json::Result<JoinAnswer::Waiting> read<JoinAnswer::Waiting>(std::string_view);
template json::Result<JoinAnswer::LetIn> read<JoinAnswer::LetIn>(std::string_view);

}  // namespace library_client::wire

namespace base::json {

Result<library_client::wire::GuideId> Io<library_client::wire::GuideId>::read(const Value& v) {
  auto text = as_string(v);
  if (!text) return std::unexpected(std::move(text.error()));
  auto id = library_client::wire::GuideId::parse(*text);
  if (!id) return std::unexpected(Error{"not a guide id"});
  return std::move(*id);
}

Result<library_client::wire::Etag> Io<library_client::wire::Etag>::read(const Value& v) {
  auto text = as_string(v);
  if (!text) return std::unexpected(std::move(text.error()));
  auto tag = library_client::wire::Etag::parse(*text);
  if (!tag) return std::unexpected(Error{"not an etag"});
  return std::move(*tag);
}

}  // namespace base::json
