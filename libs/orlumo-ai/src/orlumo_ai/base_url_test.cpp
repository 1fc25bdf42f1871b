#include "orlumo_ai/base_url.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace orlumo_ai::base_url {
namespace {

TEST(BaseUrl, AcceptsHttpsAnywhereAndHttpOnlyOnThisNetwork) {
  struct Case {
    std::string_view address;
    std::optional<std::string_view> href;  // none: refused
    std::string_view meaning;
  };
  const std::vector<Case> cases = {
      {"http://192.168.1.20:11434/v1", "http://192.168.1.20:11434/v1", "private IPv4 with port and path"},
      {"http://studio.local/v1", "http://studio.local/v1", "a device under .local"},
      {"https://api.example.com/v1", "https://api.example.com/v1", "https to any host"},
      {"https://8.8.8.8/", "https://8.8.8.8/", "https to a public address"},
      {"http://[::1]:8080/v1", "http://[::1]:8080/v1", "IPv6 loopback in brackets"},
      {"  http://localhost:11434/v1 \n", "http://localhost:11434/v1", "spaces around are trimmed"},
      {"\u00a0http://localhost/\u3000", "http://localhost/", "Unicode white space is trimmed too"},
      {"http://LOCALHOST/", "http://localhost/", "localhost in any case"},
      {"http://0x7f.1/", "http://127.0.0.1/", "loopback in hex and short form"},
      {"http://2130706433/", "http://127.0.0.1/", "loopback as one number"},
      {"http://10.1.2.3/", "http://10.1.2.3/", "10/8"},
      {"http://172.16.0.1/", "http://172.16.0.1/", "start of 172.16/12"},
      {"http://172.31.255.255/", "http://172.31.255.255/", "end of 172.16/12"},
      {"http://127.255.0.1/", "http://127.255.0.1/", "anywhere in 127/8"},
      {"http://172.32.0.1/", std::nullopt, "just past 172.16/12"},
      {"http://172.15.0.1/", std::nullopt, "just before 172.16/12"},
      {"http://169.254.1.1/", std::nullopt, "link-local IPv4"},
      {"http://192.169.0.1/", std::nullopt, "outside 192.168/16"},
      {"http://api.example.com/v1", std::nullopt, "plain http to a public host"},
      {"http://8.8.8.8/", std::nullopt, "plain http to a public address"},
      {"http://[fd00::1]/", std::nullopt, "IPv6 unique-local"},
      {"http://[fe80::1]/", std::nullopt, "IPv6 link-local"},
      {"http://[::ffff:127.0.0.1]/", std::nullopt, "IPv4-mapped loopback is not ::1"},
      {"http://foo.local/", "http://foo.local/", "foo.local"},
      {"http://.local/", std::nullopt, ".local alone"},
      {"http://a..local/", std::nullopt, "an empty label before .local"},
      {"http://local/", std::nullopt, "local without a dot"},
      {"http://foo.local./", std::nullopt, "a trailing dot is another name"},
      {"http://localhost./", std::nullopt, "localhost. is not localhost"},
      {"http://localhost.example.com/", std::nullopt, "a name that starts with localhost"},
      {"http://user:secret@localhost/", std::nullopt, "user name and password"},
      {"https://user@api.example.com/", std::nullopt, "user name alone"},
      {"https://:secret@api.example.com/", std::nullopt, "password alone"},
      {"https://api.example.com/v1?x=1", std::nullopt, "a query"},
      {"https://api.example.com/v1?", std::nullopt, "an empty query"},
      {"https://api.example.com/v1#top", std::nullopt, "a fragment"},
      {"https://api.example.com/v1#", std::nullopt, "an empty fragment"},
      {"ftp://localhost/", std::nullopt, "another special scheme"},
      {"ws://localhost/", std::nullopt, "websocket"},
      {"file:///tmp/x", std::nullopt, "file"},
      {"mailto:a@localhost", std::nullopt, "no host"},
      {"localhost:11434", std::nullopt, "a host and port read as a scheme"},
      {"api.example.com/v1", std::nullopt, "no scheme"},
      {"", std::nullopt, "empty"},
      {"   ", std::nullopt, "blank"},
      {"http://exa mple.com/", std::nullopt, "a space in the host"},
      {"http://[::1/", std::nullopt, "an unclosed bracket"},
  };
  for (const Case& c : cases) {
    auto got = check_base_url(c.address);
    if (!c.href) {
      EXPECT_FALSE(got) << c.meaning << ": " << got->href();
      continue;
    }
    ASSERT_TRUE(got) << c.meaning;
    EXPECT_EQ(got->href(), *c.href) << c.meaning;
  }
}

TEST(BaseUrl, OnThisNetworkTakesTheSerialisedHost) {
  struct Case {
    std::string_view host;
    bool on;
  };
  for (const Case& c : std::vector<Case>{
           {"localhost", true},    {"LocalHost", true},   {"a.local", true},     {"printer.local", true},
           {"ab.local", true},     {".local", false},     {"a..local", false},   {"x.local.", false},
           {"127.0.0.1", true},    {"10.0.0.0", true},    {"172.16.0.0", true},  {"192.168.255.255", true},
           {"172.32.0.1", false},  {"11.0.0.1", false},   {"169.254.1.1", false}, {"::1", true},
           {"[::1]", false},       {"fd00::1", false},    {"0x7f.1", false},     {"127.0.0", false},
           {"127.0.0.1.", false},  {"127.0.0.256", false}, {"", false},
       })
    EXPECT_EQ(is_on_this_network(c.host), c.on) << c.host;
}

}  // namespace
}  // namespace orlumo_ai::base_url
