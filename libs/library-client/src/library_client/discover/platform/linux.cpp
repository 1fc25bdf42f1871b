// The Linux backend: the Avahi daemon's DNS-SD browser over its client library, and the
// interface list, the preferred source address and TCP probes from plain POSIX calls.
#include <arpa/inet.h>
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/defs.h>
#include <avahi-common/domain.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "base/threads.hpp"
#include "library_client/discover/platform.hpp"

namespace library_client::discover::platform {

namespace {

// "_travoline-lib._tcp.local." as Avahi takes it: the type and the domain apart.
std::pair<std::string, std::string> type_and_domain(std::string_view type) {
  std::string t(type);
  if (!t.empty() && t.back() == '.') t.pop_back();
  const std::size_t dot = t.rfind('.');
  if (dot == std::string::npos) return {t, "local"};
  return {t.substr(0, dot), t.substr(dot + 1)};
}

class AvahiBrowser final : public Browser {
 public:
  ~AvahiBrowser() override { shut_down(); }

  bool start() override {
    poll_ = avahi_threaded_poll_new();
    if (poll_ == nullptr) return false;
    int error = 0;
    client_ = avahi_client_new(avahi_threaded_poll_get(poll_), AvahiClientFlags(0), nullptr, nullptr, &error);
    if (client_ == nullptr) return false;
    return avahi_threaded_poll_start(poll_) == 0;
  }

  bool browse(std::string_view type) override {
    if (client_ == nullptr) return false;
    const auto [t, domain] = type_and_domain(type);
    avahi_threaded_poll_lock(poll_);
    browser_ = avahi_service_browser_new(client_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, t.c_str(), domain.c_str(),
                                         AvahiLookupFlags(0), &AvahiBrowser::on_browse, this);
    avahi_threaded_poll_unlock(poll_);
    return browser_ != nullptr;
  }

  std::optional<Event> next(base::clock::Duration limit) override {
    base::clock::Clock& clock = base::clock::system();
    return events_.recv_until(clock, clock.now() + limit);
  }

  void stop_browsing(std::string_view) override {
    if (browser_ == nullptr) return;
    avahi_threaded_poll_lock(poll_);
    avahi_service_browser_free(browser_);
    browser_ = nullptr;
    avahi_threaded_poll_unlock(poll_);
  }

  void shut_down() override {
    if (poll_ != nullptr) avahi_threaded_poll_stop(poll_);
    if (client_ != nullptr) avahi_client_free(client_);  // frees the browser and resolvers too
    if (poll_ != nullptr) avahi_threaded_poll_free(poll_);
    client_ = nullptr;
    browser_ = nullptr;
    poll_ = nullptr;
    events_.close();
  }

 private:
  // On the poll thread.
  static void on_browse(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
                        const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* self) {
    auto* b = static_cast<AvahiBrowser*>(self);
    if (event == AVAHI_BROWSER_NEW) {
      avahi_service_resolver_new(b->client_, interface, protocol, name, type, domain, AVAHI_PROTO_UNSPEC,
                                 AvahiLookupFlags(0), &AvahiBrowser::on_resolve, self);
    } else if (event == AVAHI_BROWSER_REMOVE) {
      const std::string full = full_name(name, type, domain);
      b->seen_.erase(full);
      Event e;
      e.kind = Event::Kind::removed;
      e.full_name = full;
      (void)b->events_.try_send(std::move(e));
    }
  }

  // Avahi resolves one address per interface and protocol: each resolution carries every
  // address seen so far under the name.
  static void on_resolve(AvahiServiceResolver* r, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                         const char* name, const char* type, const char* domain, const char*,
                         const AvahiAddress* a, std::uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags,
                         void* self) {
    auto* b = static_cast<AvahiBrowser*>(self);
    if (event == AVAHI_RESOLVER_FOUND && a != nullptr) {
      Event& e = b->seen_[full_name(name, type, domain)];
      e.kind = Event::Kind::resolved;
      e.full_name = full_name(name, type, domain);
      e.port = port;
      IpAddress ip;
      if (a->proto == AVAHI_PROTO_INET) {
        std::memcpy(ip.bytes.data(), &a->data.ipv4.address, 4);
      } else {
        ip.v6 = true;
        std::memcpy(ip.bytes.data(), a->data.ipv6.address, 16);
      }
      if (std::find(e.addresses.begin(), e.addresses.end(), ip) == e.addresses.end()) e.addresses.push_back(ip);
      e.txt.clear();
      for (AvahiStringList* l = txt; l != nullptr; l = avahi_string_list_get_next(l)) {
        e.txt.emplace_back(reinterpret_cast<const char*>(avahi_string_list_get_text(l)), avahi_string_list_get_size(l));
      }
      (void)b->events_.try_send(e);
    }
    avahi_service_resolver_free(r);
  }

  static std::string full_name(const char* name, const char* type, const char* domain) {
    char out[AVAHI_DOMAIN_NAME_MAX] = {};
    if (avahi_service_name_join(out, sizeof out, name, type, domain) < 0) return std::string(name);
    return out;
  }

  AvahiThreadedPoll* poll_ = nullptr;
  AvahiClient* client_ = nullptr;
  AvahiServiceBrowser* browser_ = nullptr;
  std::map<std::string, Event> seen_;  // the poll thread's own
  base::threads::Channel<Event> events_{256};
};

class PosixHost final : public Host {
 public:
  base::clock::Clock& clock() override { return base::clock::system(); }

  std::unique_ptr<Browser> browser() override { return std::make_unique<AvahiBrowser>(); }

  std::optional<std::vector<InterfaceAddress>> interfaces() override {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::nullopt;
    std::vector<InterfaceAddress> out;
    for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
      const auto address = IpAddress::of(i->ifa_addr);
      const auto netmask = IpAddress::of(i->ifa_netmask);
      if (address && netmask) out.push_back({*address, *netmask});
    }
    freeifaddrs(list);
    return out;
  }

  std::optional<IpAddress> preferred_source() override {
    const net::Fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd) return std::nullopt;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) return std::nullopt;
    // Connecting a UDP socket sends nothing; it only picks the route and the source.
    const net::SocketAddress outside = net::socket_address(*IpAddress::parse("192.0.2.1"), 9);
    if (::connect(fd.get(), outside.get(), outside.length) != 0) return std::nullopt;
    sockaddr_storage local{};
    socklen_t size = sizeof local;
    if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&local), &size) != 0) return std::nullopt;
    return IpAddress::of(reinterpret_cast<const sockaddr*>(&local));
  }

  bool connects(const IpAddress& ip, std::uint16_t port, net::Duration limit) override {
    return net::connect_tcp(net::socket_address(ip, port), net::deadline_after(limit)).has_value();
  }
};

}  // namespace

std::shared_ptr<Host> system_host() { return std::make_shared<PosixHost>(); }

}  // namespace library_client::discover::platform
