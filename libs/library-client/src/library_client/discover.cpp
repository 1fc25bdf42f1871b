#include "library_client/discover.hpp"

#include <algorithm>
#include <system_error>
#include <thread>

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "library_client/discover/platform.hpp"
#include "library_client/wire.hpp"

namespace library_client::discover {

namespace {

bool inside(const std::array<std::uint8_t, 4>& ip, const Network& n) {
  for (std::size_t i = 0; i < 4; ++i) {
    if (((ip[i] ^ n.address[i]) & n.netmask[i]) != 0) return false;
  }
  return true;
}

// Candidates in rank order, IPv4 before IPv6, each family numeric, without repeats.
std::vector<IpAddress> candidates(const Announced& a, const std::vector<Network>& networks,
                                  const std::optional<std::array<std::uint8_t, 4>>& preferred) {
  std::vector<std::pair<std::uint8_t, IpAddress>> ranked;
  for (const IpAddress& ip : a.addresses) {
    if (const auto r = rank(ip, networks, preferred)) ranked.emplace_back(*r, ip);
  }
  std::sort(ranked.begin(), ranked.end());
  ranked.erase(std::unique(ranked.begin(), ranked.end()), ranked.end());
  std::vector<IpAddress> out;
  for (const auto& [r, ip] : ranked) out.push_back(ip);
  return out;
}

std::optional<Found> entry_of(const Announced& a, const std::vector<Network>& networks,
                              const std::optional<std::array<std::uint8_t, 4>>& preferred) {
  if (!a.name) return std::nullopt;
  const std::string name(base::unicode::trim(*a.name));
  if (!wire::is_server_name(name)) return std::nullopt;
  if (a.address) {
    if (auto parsed = address::Address::parse(*a.address)) return Found{name, std::move(*parsed)};
  }
  const std::vector<IpAddress> c = candidates(a, networks, preferred);
  if (c.empty()) return std::nullopt;
  IpAddress chosen = c.front();
  if (c.size() > 1) {
    const std::vector<bool> up = answering(c, a.port);
    for (std::size_t i = 0; i < c.size(); ++i) {
      if (up[i]) {
        chosen = c[i];
        break;
      }
    }
  }
  auto address = address::Address::make(chosen.text(), a.port);
  if (!address) return std::nullopt;
  return Found{name, std::move(*address)};
}

}  // namespace

Text take_text(const std::vector<std::string>& entries) {
  Text text;
  for (const std::string& entry : entries) {
    const std::size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = base::ascii::lower(std::string_view(entry).substr(0, eq));
    std::string value = entry.substr(eq + 1);
    if (key == "name" && !text.name) text.name = std::move(value);
    if (key == "address" && !text.address) text.address = std::move(value);
  }
  return text;
}

std::vector<Network> networks_of(const std::vector<InterfaceAddress>& interfaces) {
  std::vector<Network> out;
  for (const InterfaceAddress& i : interfaces) {
    if (i.address.v6 || i.netmask.v6 || i.address.bytes[0] == 127) continue;
    out.push_back(Network{i.address.v4(), i.netmask.v4()});
  }
  return out;
}

std::optional<std::array<std::uint8_t, 4>> preferred_of(const std::optional<IpAddress>& local) {
  if (!local || local->v6) return std::nullopt;
  const auto v4 = local->v4();
  if (v4 == std::array<std::uint8_t, 4>{0, 0, 0, 0}) return std::nullopt;
  return v4;
}

std::optional<std::uint8_t> rank(const IpAddress& ip, const std::vector<Network>& networks,
                                 const std::optional<std::array<std::uint8_t, 4>>& preferred) {
  if (ip.v6) {
    const bool link_local = ip.bytes[0] == 0xfe && (ip.bytes[1] & 0xc0) == 0x80;
    const bool loopback = std::all_of(ip.bytes.begin(), ip.bytes.end() - 1, [](std::uint8_t b) { return b == 0; }) &&
                          ip.bytes[15] == 1;
    if (link_local || loopback) return std::nullopt;
    return 4;
  }
  const auto v4 = ip.v4();
  bool other = false;
  for (const Network& n : networks) {
    if (!inside(v4, n)) continue;
    if (preferred && n.address == *preferred) return 0;
    other = true;
  }
  if (other) return 1;
  if ((v4[0] == 169 && v4[1] == 254) || v4[0] == 127) return 3;
  return 2;
}

std::vector<bool> answering(const std::vector<IpAddress>& candidates, std::uint16_t port) {
  const std::shared_ptr<platform::Host> h = platform::host();
  // One slot per thread, each written by its own thread only; a probe that could not start
  // counts as not answering.
  std::vector<char> up(candidates.size(), 0);
  {
    std::vector<std::jthread> probes;
    probes.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      try {
        probes.emplace_back([&, i] { up[i] = h->connects(candidates[i], port, kProbeLimit) ? 1 : 0; });
      } catch (const std::system_error&) {
      }
    }
  }  // every probe joined here
  return std::vector<bool>(up.begin(), up.end());
}

std::vector<Found> choose(const Announcements& announcements, const std::vector<Network>& networks,
                          const std::optional<std::array<std::uint8_t, 4>>& preferred) {
  struct Entry {
    std::string key;
    Found found;
  };
  std::vector<Entry> entries;
  for (const auto& [full_name, a] : announcements) {
    if (auto f = entry_of(a, networks, preferred)) entries.push_back({base::unicode::to_lower(f->name), std::move(*f)});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
  std::vector<Found> out;
  for (Entry& e : entries) {
    const bool seen = std::any_of(out.begin(), out.end(), [&](const Found& f) { return f.address == e.found.address; });
    if (!seen) out.push_back(std::move(e.found));
  }
  return out;
}

std::expected<std::vector<Found>, error::Error> discover(net::Duration duration) {
  auto announcements = platform::announced(duration);
  if (!announcements) return std::unexpected(announcements.error());
  const std::shared_ptr<platform::Host> h = platform::host();
  const auto interfaces = h->interfaces();
  const std::vector<Network> networks = interfaces ? networks_of(*interfaces) : std::vector<Network>{};
  return choose(*announcements, networks, preferred_of(h->preferred_source()));
}

}  // namespace library_client::discover
