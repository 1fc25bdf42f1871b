#include "library_client/discover.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "library_client/discover/platform.hpp"
#include "library_client/discover/platform/fake.hpp"

namespace library_client::discover {
namespace {

using namespace std::chrono_literals;
using platform::Event;
using platform::FakeHost;

IpAddress ip(const char* text) { return *IpAddress::parse(text); }

FakeHost::Timed resolved(std::string full, std::vector<const char*> ips, std::vector<std::string> txt,
                         base::clock::Duration at = 0ms, std::uint16_t port = 7443) {
  Event e;
  e.kind = Event::Kind::resolved;
  e.full_name = std::move(full);
  for (const char* i : ips) e.addresses.push_back(ip(i));
  e.port = port;
  e.txt = std::move(txt);
  return {at, std::move(e)};
}

FakeHost::Timed removed(std::string full, base::clock::Duration at) {
  Event e;
  e.kind = Event::Kind::removed;
  e.full_name = std::move(full);
  return {at, std::move(e)};
}

// "name address" per server found.
std::vector<std::string> shown(const std::vector<Found>& found) {
  std::vector<std::string> out;
  for (const Found& f : found) out.push_back(f.name + " " + f.address.text());
  return out;
}

const std::vector<InterfaceAddress> kHome = {
    {ip("192.168.1.7"), ip("255.255.255.0")},
    {ip("10.0.0.2"), ip("255.255.255.0")},
    {ip("127.0.0.1"), ip("255.0.0.0")},
    {ip("fe80::1"), ip("ffff:ffff:ffff:ffff::")},
};

TEST(Discover, ChoosesOneAddressPerServerAndSortsByName) {
  struct Case {
    const char* meaning;
    std::vector<FakeHost::Timed> events;
    std::vector<const char*> answering;  // at port 7443
    std::vector<std::string> want;
    std::size_t probes = 0;
  };
  const std::string long_name(65, 'n');
  const std::vector<Case> cases = {
      {"nothing announced", {}, {}, {}},
      {"a TXT address that parses is taken untried",
       {resolved("a", {"192.168.1.20", "10.0.0.5"}, {"name=Lib", "address=lib.example:9000"})},
       {},
       {"Lib lib.example:9000"}},
      {"a TXT address that does not parse falls back to the one announced address",
       {resolved("a", {"192.168.1.20"}, {"name=Lib", "address=http://lib"})},
       {},
       {"Lib 192.168.1.20:7443"}},
      {"only IPv6 link-local and loopback: left out", {resolved("a", {"fe80::5", "::1"}, {"name=Lib"})}, {}, {}},
      {"the preferred network first, but only the other answers",
       {resolved("a", {"10.0.0.5", "192.168.1.20"}, {"name=Lib"})},
       {"10.0.0.5"},
       {"Lib 10.0.0.5:7443"},
       2},
      {"both answer: the preferred network's",
       {resolved("a", {"10.0.0.5", "192.168.1.20"}, {"name=Lib"})},
       {"10.0.0.5", "192.168.1.20"},
       {"Lib 192.168.1.20:7443"},
       2},
      {"none answers: the best-ranked anyway",
       {resolved("a", {"10.0.0.5", "192.168.1.20"}, {"name=Lib"})},
       {},
       {"Lib 192.168.1.20:7443"},
       2},
      {"an outside address before link-local, IPv6 last",
       {resolved("a", {"2001:db8::1", "169.254.3.3", "8.8.8.8"}, {"name=Lib"})},
       {},
       {"Lib 8.8.8.8:7443"},
       3},
      {"the same rank in numeric order, not text order",
       {resolved("a", {"8.8.8.10", "8.8.8.9", "8.8.8.10"}, {"name=Lib"})},
       {},
       {"Lib 8.8.8.9:7443"},
       2},
      {"an IPv6 address in brackets", {resolved("a", {"2001:db8::1"}, {"name=Lib"})}, {}, {"Lib [2001:db8::1]:7443"}},
      {"resolved, then removed in time: not listed", {resolved("a", {"8.8.8.8"}, {"name=Lib"}), removed("a", 1s)}, {},
       {}},
      {"removed after the browse ended: listed",
       {resolved("a", {"8.8.8.8"}, {"name=Lib"}), removed("a", 2500ms)},
       {},
       {"Lib 8.8.8.8:7443"}},
      {"resolved after the browse ended: not listed", {resolved("a", {"8.8.8.8"}, {"name=Lib"}, 2100ms)}, {}, {}},
      {"resolved twice: the later one",
       {resolved("a", {"8.8.8.8"}, {"name=Old"}), resolved("a", {"8.8.4.4"}, {"name=New"}, 1s)},
       {},
       {"New 8.8.4.4:7443"}},
      {"beta and Alpha",
       {resolved("a", {"8.8.8.1"}, {"name=beta"}), resolved("b", {"8.8.8.2"}, {"name=Alpha"})},
       {},
       {"Alpha 8.8.8.2:7443", "beta 8.8.8.1:7443"}},
      {"one address under two names: once, under the first by name",
       {resolved("a", {"8.8.8.1"}, {"name=Zed"}), resolved("b", {"8.8.8.1"}, {"name=Ann"})},
       {},
       {"Ann 8.8.8.1:7443"}},
      {"equal lowercase names keep the full names' order",
       {resolved("b", {"8.8.8.1"}, {"name=ALPHA"}), resolved("a", {"8.8.8.2"}, {"name=alpha"})},
       {},
       {"alpha 8.8.8.2:7443", "ALPHA 8.8.8.1:7443"}},
      {"lowercase by Unicode, then compared by bytes",
       {resolved("a", {"8.8.8.1"}, {"name=\xc3\x89" "cole"}), resolved("b", {"8.8.8.2"}, {"name=Zeta"})},
       {},
       {"Zeta 8.8.8.2:7443", "\xc3\x89"
                             "cole 8.8.8.1:7443"}},
      {"names trimmed of Unicode white space, keys of any case",
       {resolved("a", {"8.8.8.1"}, {"NAME=\xe3\x80\x80Lib\xc2\xa0"})},
       {},
       {"Lib 8.8.8.1:7443"}},
      {"an empty, a long, a dotted and a missing name: left out",
       {resolved("a", {"8.8.8.1"}, {"name="}), resolved("b", {"8.8.8.2"}, {"name=" + long_name}),
        resolved("c", {"8.8.8.3"}, {"name=lib.local"}), resolved("d", {"8.8.8.4"}, {"address=8.8.8.4"})},
       {},
       {}},
  };
  for (const Case& c : cases) {
    auto host = std::make_shared<FakeHost>();
    host->events = c.events;
    host->listed = kHome;
    host->local = ip("192.168.1.7");
    for (const char* a : c.answering) host->up.insert({ip(a), 7443});
    auto scoped = platform::host_seam().scoped(host);
    const auto found = discover(2s);
    ASSERT_TRUE(found) << c.meaning;
    EXPECT_EQ(shown(*found), c.want) << c.meaning;
    EXPECT_EQ(host->probed().size(), c.probes) << c.meaning;
  }
}

TEST(Discover, FailsWhenTheBrowserCannotStartOrBrowse) {
  for (const bool start : {true, false}) {
    auto host = std::make_shared<FakeHost>();
    host->start_fails = start;
    host->browse_fails = !start;
    auto scoped = platform::host_seam().scoped(host);
    EXPECT_EQ(discover(2s).error(), error::Error{error::Error::Unreachable{}});
  }
  auto host = std::make_shared<FakeHost>();
  auto scoped = platform::host_seam().scoped(host);
  const base::clock::Instant began = host->clock().now();
  ASSERT_TRUE(discover(2s));
  EXPECT_EQ(host->calls(), (std::vector<std::string>{"start", "browse _travoline-lib._tcp.local.",
                                                     "stop _travoline-lib._tcp.local.", "shut down"}));
  EXPECT_EQ(host->clock().now() - began, 2s);  // the whole browse, and no longer
}

TEST(Rank, PlacesEachAddress) {
  const std::vector<Network> networks = networks_of(kHome);
  ASSERT_EQ(networks, (std::vector<Network>{{{192, 168, 1, 7}, {255, 255, 255, 0}}, {{10, 0, 0, 2}, {255, 255, 255, 0}}}));
  const std::optional<std::array<std::uint8_t, 4>> preferred = std::array<std::uint8_t, 4>{192, 168, 1, 7};
  struct Case {
    const char* address;
    std::optional<std::uint8_t> with_facts;
    std::optional<std::uint8_t> without;  // no interfaces, no preferred address
  };
  const std::vector<Case> cases = {
      {"192.168.1.20", 0, 2}, {"10.0.0.5", 1, 2},     {"8.8.8.8", 2, 2},           {"169.254.1.1", 3, 3},
      {"127.0.0.1", 3, 3},    {"2001:db8::1", 4, 4},  {"fe80::1", std::nullopt, std::nullopt},
      {"febf::1", std::nullopt, std::nullopt},         {"fec0::1", 4, 4},           {"::1", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rank(ip(c.address), networks, preferred), c.with_facts) << c.address;
    EXPECT_EQ(rank(ip(c.address), {}, std::nullopt), c.without) << c.address;
  }
  // A preferred address on no listed network gives no rank 0.
  EXPECT_EQ(rank(ip("192.168.1.20"), networks, std::array<std::uint8_t, 4>{172, 16, 0, 1}), 1);
}

TEST(Rank, TakesOnlyAnIpv4PreferredAddress) {
  EXPECT_EQ(preferred_of(ip("192.168.1.7")), (std::array<std::uint8_t, 4>{192, 168, 1, 7}));
  EXPECT_EQ(preferred_of(ip("0.0.0.0")), std::nullopt);
  EXPECT_EQ(preferred_of(ip("2001:db8::1")), std::nullopt);
  EXPECT_EQ(preferred_of(std::nullopt), std::nullopt);
}

TEST(TakeText, ReadsTheTwoKeysIgnoringAsciiCase) {
  const Text t = take_text({"junk", "Name=First", "name=Second", "ADDRESS=host:1", "other=x", "address"});
  EXPECT_EQ(t.name, "First");
  EXPECT_EQ(t.address, "host:1");
  EXPECT_EQ(take_text({"name"}).name, std::nullopt);
  EXPECT_EQ(take_text({"name="}).name, "");
}

TEST(Answering, TriesRealLoopbackListeners) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.2", &at.sin_addr);
  socklen_t size = sizeof at;
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size), 0);
  const std::uint16_t port = ntohs(at.sin_port);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(answering({ip("127.0.0.2"), ip("127.0.0.1")}, port), (std::vector<bool>{true, false}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_EQ(answering({}, port), std::vector<bool>{});
  close(fd);
}

TEST(SystemHost, ListsTheLoopbackInterfaceWithItsNetmask) {
  const auto listed = platform::system_host()->interfaces();
  ASSERT_TRUE(listed);
  const bool loopback = std::any_of(listed->begin(), listed->end(), [](const InterfaceAddress& i) {
    return i.address == ip("127.0.0.1") && i.netmask == ip("255.0.0.0");
  });
  EXPECT_TRUE(loopback);
  // Loopback never makes a network of its own.
  for (const Network& n : networks_of(*listed)) EXPECT_NE(n.address[0], 127);
}

}  // namespace
}  // namespace library_client::discover
