#pragma once
// One HTTPS request on a connection of its own: TCP and a TLS 1.3 handshake with the trust the
// configuration holds, one HTTP/1.1 request written byte for byte as given, and the answer
// head handed back with its body still on the wire. Blocking: callers run it on the blocking
// pool. No pooling, retry, redirect or proxy.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "library_client/address.hpp"
#include "library_client/body.hpp"
#include "library_client/digest.hpp"
#include "library_client/error.hpp"
#include "library_client/http1.hpp"
#include "library_client/net.hpp"
#include "library_client/tls.hpp"
#include "library_client/watch.hpp"

namespace library_client::transport {

using error::Error;
using Duration = net::Duration;

using Headers = http1::Headers;

// The value of the first header of that name (compared in lower case), or none.
std::optional<std::string_view> header(const Headers& headers, std::string_view name);

// How long a held body waits for the interim 100 answer before it goes anyway.
inline constexpr Duration kHold = std::chrono::seconds(2);

namespace detail {
class Exchange;
}

// An answer whose body is still on its connection. The connection closes when the body has
// been read or the answer is dropped.
class Answer {
 public:
  Answer(Answer&&) noexcept;
  Answer& operator=(Answer&&) noexcept;
  ~Answer();

  std::uint16_t status() const;
  const Headers& headers() const;

 private:
  friend class Transport;
  friend std::expected<std::vector<std::uint8_t>, Error> read_capped(Answer& answer, std::uint64_t cap,
                                                                     digest::Sha256* hash);
  explicit Answer(std::unique_ptr<detail::Exchange> exchange);
  std::unique_ptr<detail::Exchange> exchange_;
};

class Transport {
 public:
  address::Address address;
  Duration connect_limit = std::chrono::seconds(10);
  Duration moving_limit = std::chrono::seconds(30);
  Duration waiting_limit = std::chrono::seconds(600);
  tls::Config tls;
  Duration hold = kHold;

  // The method, the origin-form path, the caller's headers in order, the body and a bearer
  // token. Nothing is sent when the request cannot be formed (Malformed) or the token cannot
  // be written (NotPaired).
  std::expected<Answer, Error> send(std::string_view method, std::string_view path, const Headers& headers,
                                    body::OutBody body, std::optional<std::string_view> token) const;
};

// TCP to the first address of the host that answers, within `limit` for resolution and TCP
// together, then the handshake within a fresh `limit`.
std::expected<watch::Stream, Error> connect(const address::Address& address, Duration limit,
                                            const tls::Config& config);

// The whole body, refused before any byte is read when its declared length is over `cap`,
// and while it is read when it grows past it. A body of exactly `cap` bytes passes. Given a
// hash, every body byte goes into it in order as it is read.
std::expected<std::vector<std::uint8_t>, Error> read_capped(Answer& answer, std::uint64_t cap,
                                                            digest::Sha256* hash = nullptr);

// The first "content-length", read as decimal with an optional "+"; none for anything else.
std::optional<std::uint64_t> declared_length(const Headers& headers);

// The reading of a 4xx answer's body: Refused with a recognised code, else Status.
Error refusal(Answer answer);

}  // namespace library_client::transport
