#pragma once
// Finding library servers on the local network: announcements browsed for a while, one
// usable address picked per server, the servers sorted by name.
#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library_client/address.hpp"
#include "library_client/error.hpp"
#include "library_client/net.hpp"

namespace library_client::discover {

inline constexpr std::string_view kServiceType = "_travoline-lib._tcp.local.";
inline constexpr net::Duration kProbeLimit = std::chrono::milliseconds(500);

using net::IpAddress;

// One resolved announcement.
struct Announced {
  std::vector<IpAddress> addresses;  // in no particular order
  std::optional<std::string> name;     // TXT "name"
  std::optional<std::string> address;  // TXT "address"
  std::uint16_t port = 0;
  bool operator==(const Announced&) const = default;
};

// By the service instance's full name, in byte order.
using Announcements = std::map<std::string, Announced>;

// One local IPv4 network of this computer.
struct Network {
  std::array<std::uint8_t, 4> address{};
  std::array<std::uint8_t, 4> netmask{};
  bool operator==(const Network&) const = default;
};

struct Found {
  std::string name;
  address::Address address;
  bool operator==(const Found&) const = default;
};

// The TXT properties "name" and "address" of raw "key=value" entries, keys matched ignoring
// ASCII case; the first of a key counts.
struct Text {
  std::optional<std::string> name;
  std::optional<std::string> address;
};
Text take_text(const std::vector<std::string>& entries);

// The networks of the interface addresses: IPv4 only, none of 127.0.0.0/8.
struct InterfaceAddress {
  IpAddress address;
  IpAddress netmask;
};
std::vector<Network> networks_of(const std::vector<InterfaceAddress>& interfaces);

// A preferred source address as the system gave it: IPv4 and not 0.0.0.0, else none.
std::optional<std::array<std::uint8_t, 4>> preferred_of(const std::optional<IpAddress>& local);

// Lower is better; none drops the address (IPv6 link-local and loopback).
std::optional<std::uint8_t> rank(const IpAddress& ip, const std::vector<Network>& networks,
                                 const std::optional<std::array<std::uint8_t, 4>>& preferred);

// One flag per candidate, in order: whether a TCP connection to it and `port` opened within
// the probe limit. All probes run at once, one thread each, and all end before this returns.
std::vector<bool> answering(const std::vector<IpAddress>& candidates, std::uint16_t port);

// The servers found in `duration`: sorted by lowercase name, one entry per address.
std::expected<std::vector<Found>, error::Error> discover(net::Duration duration);

// The same from announcements and network facts already gathered.
std::vector<Found> choose(const Announcements& announcements, const std::vector<Network>& networks,
                          const std::optional<std::array<std::uint8_t, 4>>& preferred);

}  // namespace library_client::discover
