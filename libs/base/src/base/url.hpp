#pragma once
// Absolute URLs as the WHATWG URL Standard parses and serialises them, for the special schemes
// with a host (http, https, ws, wss, ftp). Any other scheme is only read as far as its name and
// the rest kept as it stands, which is enough for callers that take http and https alone.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base::url {

struct Url {
  std::string scheme;    // lower case, without ":"
  std::string username;  // percent-encoded, as serialised
  std::string password;
  // The host as serialised: a lower-case ASCII domain, dotted IPv4, or IPv6 in brackets.
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;  // none for the scheme's default port
  std::vector<std::string> path;      // percent-encoded segments of a special URL
  std::string opaque;                 // everything after "scheme:" for any other scheme
  std::optional<std::string> query;   // without "?"
  std::optional<std::string> fragment;

  bool special() const;
  // The host without the brackets of an IPv6 address; "" when there is none.
  std::string hostname() const;
  std::string href() const;
  bool operator==(const Url&) const = default;
};

// None when the text is not an absolute URL (there is no base to resolve against).
std::optional<Url> parse(std::string_view input);

// One path segment percent-encoded so that it stays one segment: "/" becomes "%2F" (and "\"
// "%5C"), ":" stays.
std::string encode_path_segment(std::string_view segment);

// Every byte but the unreserved ones (ASCII letters, digits, "-", ".", "_", "~") and those in
// `also_plain` as "%" and two upper-case hex digits.
std::string percent_encode(std::string_view bytes, std::string_view also_plain = {});

}  // namespace base::url
