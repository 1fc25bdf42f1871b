#pragma once
// The paired client: one request per operation with this device's token, the status rules,
// and one capped read and one parse where an answer has a body.
#include <chrono>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <vector>

#include "library_client/address.hpp"
#include "library_client/body.hpp"
#include "library_client/error.hpp"
#include "library_client/invitation.hpp"
#include "library_client/tls.hpp"
#include "library_client/token.hpp"
#include "library_client/transport.hpp"
#include "library_client/wire.hpp"

namespace library_client::client {

using error::Error;

// The largest archive the archive contract lets through, with room for its zip structure:
// entries × 1,024 + total bytes + total bytes / 1,000 + 65,633.
std::uint64_t default_body_cap();

// The client's limits. The default is the only value the program uses; tests shorten them.
struct Options {
  std::uint64_t body_cap = default_body_cap();
  transport::Duration connect_limit = std::chrono::seconds(10);
  transport::Duration moving_limit = std::chrono::seconds(30);
  transport::Duration waiting_limit = std::chrono::seconds(600);
};

// A transport to `address` with the limits of `options` and `config`.
transport::Transport transport_for(const address::Address& address, const Options& options, tls::Config config);

// Caps of the JSON answers.
inline constexpr std::uint64_t kJsonCap = 67'108'864;
inline constexpr std::uint64_t kInvitationCap = 4096;

struct Download {
  wire::Etag etag;
  std::vector<std::uint8_t> bytes;  // SHA-256 equals `etag`
};

class Client {
 public:
  // Builds the TLS configuration once, from the trust.
  static Client make(const address::Address& address, const tls::Trust& trust, token::DeviceToken token,
                     const Options& options = {});

  std::expected<transport::Answer, Error> call(std::string_view method, std::string_view path,
                                               const transport::Headers& headers, body::OutBody body) const;

  std::expected<std::vector<wire::GuideSummary>, Error> list() const;
  std::expected<Download, Error> get(const wire::GuideId& id) const;
  // With the tag the caller believes the server holds ("if-match"), or create-only
  // ("if-none-match: *") without one.
  std::expected<wire::GuideSummary, Error> put(const wire::GuideId& id, body::Buffer archive,
                                               const std::optional<wire::Etag>& held) const;
  std::expected<void, Error> remove(const wire::GuideId& id, const wire::Etag& etag) const;
  std::expected<invitation::Invitation, Error> invite() const;
  std::expected<void, Error> leave() const;

  const transport::Transport& transport() const { return transport_; }
  std::uint64_t body_cap() const { return body_cap_; }

 private:
  Client(transport::Transport transport, token::DeviceToken token, std::uint64_t body_cap)
      : transport_(std::move(transport)), token_(std::move(token)), body_cap_(body_cap) {}

  transport::Transport transport_;
  token::DeviceToken token_;
  std::uint64_t body_cap_;
};

// The answer untouched when its status is accepted; else 401 NotPaired, 404 NotFound, 412
// Changed and other statuses Status, none of them read; other 4xx as their refusal reads.
std::expected<transport::Answer, Error> expect(transport::Answer answer, std::initializer_list<std::uint16_t> accepted);

// The body of an answer with one of the accepted statuses, read within `cap`, as text; a
// failure of the status rules or of the read as it is.
std::expected<std::string, Error> body_of(std::expected<transport::Answer, Error> answer,
                                          std::initializer_list<std::uint16_t> accepted, std::uint64_t cap);

// A first-contact request: `json` posted as "application/json", with no device token.
std::expected<transport::Answer, Error> post_json(const transport::Transport& transport, std::string_view path,
                                                  std::string json);

// The first "etag": a strong tag of 64 lowercase hexadecimal digits, else Malformed.
std::expected<wire::Etag, Error> etag_of(const transport::Headers& headers);

}  // namespace library_client::client
