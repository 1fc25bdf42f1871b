#pragma once
// A library server's address: a host that is always a valid TLS server name, in ASCII lower
// case, and a port (7443 unless the text gives one).
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace library_client::address {

inline constexpr std::uint16_t kDefaultPort = 7443;

// The name a handshake is made for. Only a DNS name travels as the server name indication.
struct ServerName {
  std::string text;
  bool ip = false;  // an IPv4 or IPv6 literal

  bool operator==(const ServerName&) const = default;
};

struct Address {
  std::string host;  // a DNS name or an IP literal (IPv6 without brackets)
  std::uint16_t port = kDefaultPort;

  // "https://Host:8443/", "[::1]:9000", "::1", "host": none for anything else.
  static std::optional<Address> parse(std::string_view text);
  // For a host and port found on the network; the host as parse reads it.
  static std::optional<Address> make(std::string_view host, std::uint16_t port);

  // "host:port", "[v6]:port": the port always. Parses back to the same address.
  std::string text() const;
  ServerName server_name() const;

  bool operator==(const Address&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Address& a) { return out << a.text(); }

// One or more ASCII digits, 1 to 65535, leading zeros allowed.
std::optional<std::uint16_t> port(std::string_view text);

// LDH labels of 1 to 63 bytes ("-" at neither end), 253 bytes at most; or an IPv4 or IPv6
// literal without a zone index.
bool is_server_name(std::string_view text);

}  // namespace library_client::address
