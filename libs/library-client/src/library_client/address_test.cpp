#include "library_client/address.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace library_client::address {
namespace {

TEST(Address, Parses) {
  struct Case {
    const char* meaning;
    std::string text;
    std::optional<Address> want;
  };
  const std::string label63(63, 'a');
  // Four labels of 63 and a dot between each: 255 bytes; cut to 253 and 254.
  const std::string long_name = label63 + "." + label63 + "." + label63 + "." + label63;
  const std::vector<Case> cases = {
      {"the https prefix in mixed case, capitals, a port and a slash", "HtTpS://Library.Example.COM:8443/",
       Address{"library.example.com", 8443}},
      {"a bare host name", "library", Address{"library", 7443}},
      {"a bracketed IPv6 address and a port", "[fe80::1]:9000", Address{"fe80::1", 9000}},
      {"the same IPv6 address without brackets", "fe80::1", Address{"fe80::1", 7443}},
      {"a bracketed IPv6 address alone", "[::1]", Address{"::1", 7443}},
      {"an IPv6 address in capitals", "[FE80::ABCD]:1", Address{"fe80::abcd", 1}},
      {"an IPv4-mapped IPv6 address", "::ffff:10.0.0.1", Address{"::ffff:10.0.0.1", 7443}},
      {"an IPv4 address and a port", "192.168.1.20:7444", Address{"192.168.1.20", 7444}},
      {"white space around", " \t library:80\n ", Address{"library", 80}},
      {"leading zeros in the port", "library:007443", Address{"library", 7443}},
      {"the highest port", "library:65535", Address{"library", 65535}},
      {"labels of letters, digits and inner dashes", "lib-1.x9.local", Address{"lib-1.x9.local", 7443}},
      {"a label of 63 bytes", label63 + ".local", Address{label63 + ".local", 7443}},
      {"a name of 253 bytes", long_name.substr(0, 253), Address{long_name.substr(0, 253), 7443}},
      {"the plain http prefix", "http://library", std::nullopt},
      {"a colon and nothing", "library:", std::nullopt},
      {"a colon and 0", "library:0", std::nullopt},
      {"a port above 65535", "library:65536", std::nullopt},
      {"a plus sign before the port", "library:+80", std::nullopt},
      {"a bracketed IPv6 address and a colon alone", "[::1]:", std::nullopt},
      {"a bracketed IPv6 address and a port without colon", "[::1]9000", std::nullopt},
      {"a bracketed IPv6 address and a path", "[::1]:80/x", std::nullopt},
      {"no closing bracket", "[::1:80", std::nullopt},
      {"a host name between brackets", "[library]:80", std::nullopt},
      {"an IPv4 address between brackets", "[10.0.0.1]:80", std::nullopt},
      {"an IPv6 address with a zone index", "fe80::1%eth0", std::nullopt},
      {"a bracketed IPv6 address with a zone index", "[fe80::1%eth0]:9000", std::nullopt},
      {"two slashes at the end", "library//", std::nullopt},
      {"a path after the port", "library:80/guides", std::nullopt},
      {"an underscore", "my_library", std::nullopt},
      {"a label starting with a dash", "-library", std::nullopt},
      {"a label ending with a dash", "library-.local", std::nullopt},
      {"an empty label", "library..local", std::nullopt},
      {"a dot at the end", "library.local.", std::nullopt},
      {"a label of 64 bytes", label63 + "a.local", std::nullopt},
      {"a name of 254 bytes", long_name.substr(0, 254), std::nullopt},
      {"a space inside", "lib rary", std::nullopt},
      {"a letter outside ASCII", "biblioth\xC3\xA8que", std::nullopt},
      {"bytes that are not UTF-8", "lib\xFF", std::nullopt},
      {"a NUL after an IPv4 address", std::string("10.0.0.1\0x", 10), std::nullopt},
      {"the prefix alone", "https://", std::nullopt},
      {"a port without host", "https://:80", std::nullopt},
      {"nothing", "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Address::parse(c.text), c.want) << c.meaning;
  }
}

TEST(Address, Port) {
  struct Case {
    const char* text;
    std::optional<std::uint16_t> want;
  };
  const std::vector<Case> cases = {
      {"1", 1},
      {"443", 443},
      {"00080", 80},
      {"65535", 65535},
      {"0", std::nullopt},
      {"000", std::nullopt},
      {"65536", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+1", std::nullopt},
      {"-1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(port(c.text), c.want) << '"' << c.text << '"';
  }
}

TEST(Address, TextFormCarriesThePortAndParsesBack) {
  struct Case {
    Address address;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{"library", 7443}, "library:7443"},
      {{"192.168.1.20", 80}, "192.168.1.20:80"},
      {{"fe80::1", 9000}, "[fe80::1]:9000"},
      {{"::ffff:10.0.0.1", 7443}, "[::ffff:10.0.0.1]:7443"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.address.text(), c.text);
    EXPECT_EQ(Address::parse(c.text), c.address) << c.text;
  }
}

TEST(Address, MadeFromAHostAndPort) {
  struct Case {
    const char* meaning;
    std::string host;
    std::uint16_t port;
    std::optional<Address> want;
  };
  const std::vector<Case> cases = {
      {"a host name in capitals", "Library.Local", 7443, Address{"library.local", 7443}},
      {"an IPv6 address", "FE80::2", 9000, Address{"fe80::2", 9000}},
      {"an IPv4 address", "10.0.0.7", 80, Address{"10.0.0.7", 80}},
      {"port 0", "library", 0, std::nullopt},
      {"not a server name", "lib rary", 80, std::nullopt},
      {"a host with a port of its own", "library:80", 81, std::nullopt},
      {"an IPv6 address with a zone index", "fe80::1%eth0", 80, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Address::make(c.host, c.port), c.want) << c.meaning;
  }
}

TEST(Address, ServerNameIsAnIpOnlyForLiterals) {
  EXPECT_EQ(Address::parse("Library.Local")->server_name(), (ServerName{"library.local", false}));
  EXPECT_EQ(Address::parse("127.0.0.1")->server_name(), (ServerName{"127.0.0.1", true}));
  EXPECT_EQ(Address::parse("[::1]")->server_name(), (ServerName{"::1", true}));
  // Digits and dots that no IPv4 literal reads are a DNS name.
  EXPECT_EQ(Address::parse("10.1")->server_name(), (ServerName{"10.1", false}));
}

}  // namespace
}  // namespace library_client::address
