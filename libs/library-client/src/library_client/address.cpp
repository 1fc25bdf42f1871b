#include "library_client/address.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "base/ascii.hpp"
#include "base/unicode.hpp"

namespace library_client::address {

namespace {

// inet_pton reads up to a NUL, so a NUL inside the text would hide what follows it.
bool parses_as(int family, std::string_view text) {
  if (text.empty() || text.find('\0') != std::string_view::npos) return false;
  const std::string z(text);
  unsigned char out[sizeof(in6_addr)];
  return inet_pton(family, z.c_str(), out) == 1;
}

bool is_ipv6(std::string_view text) { return parses_as(AF_INET6, text); }
bool is_ipv4(std::string_view text) { return parses_as(AF_INET, text); }

bool is_label(std::string_view label) {
  if (label.empty() || label.size() > 63) return false;
  if (label.front() == '-' || label.back() == '-') return false;
  for (char c : label) {
    if (!base::ascii::is_alnum(c) && c != '-') return false;
  }
  return true;
}

bool is_dns_name(std::string_view text) {
  if (text.empty() || text.size() > 253) return false;
  while (true) {
    const std::size_t dot = text.find('.');
    if (!is_label(text.substr(0, dot))) return false;
    if (dot == std::string_view::npos) return true;
    text.remove_prefix(dot + 1);
  }
}

// The text form of a host and port, IPv6 in brackets.
std::string joined(std::string_view host, std::uint16_t port) {
  const bool v6 = host.find(':') != std::string_view::npos;
  std::string out;
  out.reserve(host.size() + 8);
  if (v6) out += '[';
  out.append(host);
  if (v6) out += ']';
  out += ':';
  out += std::to_string(port);
  return out;
}

}  // namespace

std::optional<std::uint16_t> port(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint32_t n = 0;
  for (char c : text) {
    if (!base::ascii::is_digit(c)) return std::nullopt;
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
    if (n > 65535) return std::nullopt;
  }
  if (n == 0) return std::nullopt;
  return static_cast<std::uint16_t>(n);
}

bool is_server_name(std::string_view text) { return is_dns_name(text) || is_ipv4(text) || is_ipv6(text); }

std::optional<Address> Address::parse(std::string_view text) {
  text = base::unicode::trim(text);
  if (base::ascii::starts_with_ignoring_case(text, "https://")) text.remove_prefix(8);
  if (text.ends_with('/')) text.remove_suffix(1);

  std::string_view host;
  std::uint16_t port_number = kDefaultPort;
  if (text.starts_with('[')) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = text.substr(1, close - 1);
    if (!is_ipv6(host)) return std::nullopt;
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      auto p = address::port(rest.substr(1));
      if (!p) return std::nullopt;
      port_number = *p;
    }
  } else if (is_ipv6(text)) {
    host = text;
  } else if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
    host = text.substr(0, colon);
    auto p = address::port(text.substr(colon + 1));
    if (!p) return std::nullopt;
    port_number = *p;
  } else {
    host = text;
  }
  if (!is_server_name(host)) return std::nullopt;
  return Address{base::ascii::lower(host), port_number};
}

std::optional<Address> Address::make(std::string_view host, std::uint16_t port) {
  // A colon outside an IPv6 address is a port of its own and must not read as ours.
  if (!is_ipv6(host) && host.find(':') != std::string_view::npos) return std::nullopt;
  return parse(joined(host, port));
}

std::string Address::text() const { return joined(host, port); }

ServerName Address::server_name() const { return ServerName{host, is_ipv4(host) || is_ipv6(host)}; }

}  // namespace library_client::address
