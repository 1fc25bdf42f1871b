#pragma once
// What discovery asks of the system: a DNS-SD browser, the interface list, the preferred
// source address, and TCP connections with a time limit. The host's backend or an in-memory
// one for the tests.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.hpp"
#include "base/seam.hpp"
#include "library_client/discover.hpp"

namespace library_client::discover::platform {

struct Event {
  enum class Kind { resolved, removed, other };
  Kind kind = Kind::other;
  std::string full_name;
  std::vector<IpAddress> addresses;  // resolved only
  std::uint16_t port = 0;
  std::vector<std::string> txt;      // "key=value" entries
};

// One browse: the daemon started, one type browsed, its events, then stopped and shut down.
class Browser {
 public:
  virtual ~Browser() = default;
  virtual bool start() = 0;
  virtual bool browse(std::string_view type) = 0;
  // The next event within `limit`; none when the wait ends without one or the events end.
  virtual std::optional<Event> next(base::clock::Duration limit) = 0;
  virtual void stop_browsing(std::string_view type) = 0;
  virtual void shut_down() = 0;
};

class Host {
 public:
  virtual ~Host() = default;
  // The clock the browse's deadline runs on.
  virtual base::clock::Clock& clock() = 0;
  virtual std::unique_ptr<Browser> browser() = 0;
  // Every interface address with its netmask; none when the list cannot be read.
  virtual std::optional<std::vector<InterfaceAddress>> interfaces() = 0;
  // The local address of a UDP socket connected to 192.0.2.1 port 9; none on any failure.
  virtual std::optional<IpAddress> preferred_source() = 0;
  virtual bool connects(const IpAddress& ip, std::uint16_t port, net::Duration limit) = 0;
};

base::Seam<Host>& host_seam();
inline std::shared_ptr<Host> host() { return host_seam().get(); }
// This system's backend.
std::shared_ptr<Host> system_host();

// The announcements of the service type seen in `duration`: Unreachable when the browser
// cannot start or browse.
std::expected<Announcements, error::Error> announced(net::Duration duration);

}  // namespace library_client::discover::platform
