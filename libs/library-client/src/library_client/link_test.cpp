#include "library_client/link.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace library_client::link {
namespace {

const address::Address kOffice{"office.local", 7443};
const invitation::Invitation kCode = *invitation::Invitation::parse("ABCD-EFGH-JKMN");

TEST(JoinLink, Parses) {
  struct Case {
    const char* meaning;
    std::string text;
    std::optional<JoinLink> want;
  };
  const JoinLink address_only{kOffice, std::nullopt};
  const JoinLink with_code{kOffice, kCode};
  const auto refused = std::nullopt;
  const std::string head = "travoline-orlumo://join?";
  // Empty pieces, which are skipped, fill a link up to an exact length.
  const auto of_length = [&](std::size_t n) {
    const std::string start = head + "address=office.local";
    return start + std::string(n - start.size(), '&');
  };
  const std::vector<Case> cases = {
      {"scheme and host in capitals, a slash, only an address",
       "TRAVOLINE-ORLUMO://JOIN/?address=office.local", address_only},
      {"several slashes after the host", head.substr(0, 23) + "///?address=office.local", address_only},
      {"the address written encoded", head + "address=office.local%3A7443", address_only},
      {"an address and a code", head + "address=office.local&code=ABCD-EFGH-JKMN", with_code},
      {"the code first", head + "code=ABCD-EFGH-JKMN&address=office.local", with_code},
      {"empty pieces skipped", head + "&&address=office.local&&code=abcd-efgh-jkmn&", with_code},
      {"white space around", "\n  " + head + "address=office.local \t", address_only},
      {"lower-case escapes", head + "address=%5bfe80%3a%3a1%5d%3a9000",
       JoinLink{{"fe80::1", 9000}, std::nullopt}},
      {"upper-case escapes", head + "address=%5BFE80%3A%3A1%5D%3A9000",
       JoinLink{{"fe80::1", 9000}, std::nullopt}},
      {"an escaped non-ASCII character that no address takes", head + "address=caf%C3%A9", refused},
      {"exactly 512 bytes", of_length(512), address_only},
      {"512 bytes and white space around", "  " + of_length(512) + "\n", address_only},
      {"513 bytes", of_length(513), refused},
      {"no question mark", "travoline-orlumo://join", refused},
      {"more text after a slash behind the host", "travoline-orlumo://join/x?address=office.local", refused},
      {"an empty host", "travoline-orlumo://?address=office.local", refused},
      {"a scheme of 15 characters", "travoline-orlum://join?address=office.local", refused},
      {"a scheme of 17 characters", "travoline-orlumoo://join?address=office.local", refused},
      {"a scheme that differs in a letter", "travoline-orlumx://join?address=office.local", refused},
      {"no scheme separator", "travoline-orlumo:join?address=office.local", refused},
      {"the address twice", head + "address=office.local&address=office.local", refused},
      {"the code twice", head + "address=office.local&code=ABCD-EFGH-JKMN&code=ABCD-EFGH-JKMN", refused},
      {"another key", head + "address=office.local&name=x", refused},
      {"another key with an empty value", head + "address=office.local&name=", refused},
      {"a key in capitals", head + "Address=office.local", refused},
      {"an escaped key", head + "%61ddress=office.local", refused},
      {"a piece without =", head + "address=office.local&code", refused},
      {"no address", head + "code=ABCD-EFGH-JKMN", refused},
      {"an empty query", head, refused},
      {"an address that does not parse", head + "address=office.local:0", refused},
      {"a value ending in %", head + "address=office.local%", refused},
      {"a value ending in % and a digit", head + "address=office.local%3", refused},
      {"% and a letter that is no digit", head + "address=office.local%G1", refused},
      {"% and a plus sign and a digit", head + "address=office.local%+3", refused},
      {"a plus sign is no space", head + "address=office.local&code=ABCD+EFGH+JKMN", refused},
      {"bytes that are not UTF-8", head + "address=office.local&code=%FF", refused},
      {"a code of 13 characters refuses the whole link", head + "address=office.local&code=ABCD-EFGH-JKMN-P",
       refused},
      {"nothing", "", refused},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JoinLink::parse(c.text), c.want) << c.meaning;
  }
}

TEST(JoinLink, Writes) {
  struct Case {
    const char* meaning;
    address::Address address;
    std::optional<invitation::Invitation> code;
    std::string link;
  };
  const std::vector<Case> cases = {
      {"a host name and a code", kOffice, kCode,
       "travoline-orlumo://join?address=office.local%3A7443&code=ABCD-EFGH-JKMN"},
      {"an IPv4 address alone",
       {"10.0.0.5", 80},
       std::nullopt,
       "travoline-orlumo://join?address=10.0.0.5%3A80"},
      {"an IPv6 address",
       {"fe80::1", 9000},
       std::nullopt,
       "travoline-orlumo://join?address=%5Bfe80%3A%3A1%5D%3A9000"},
  };
  for (const Case& c : cases) {
    const std::string written = join_link(c.address, c.code);
    EXPECT_EQ(written, c.link) << c.meaning;
    EXPECT_EQ(JoinLink::parse(written), (JoinLink{c.address, c.code})) << c.meaning;
  }
}

TEST(JoinLink, Encodes) {
  EXPECT_EQ(encoded("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(encoded(":[]/?&=+% "), "%3A%5B%5D%2F%3F%26%3D%2B%25%20");
  EXPECT_EQ(encoded("\xC3\xA9"), "%C3%A9");
  EXPECT_EQ(encoded(std::string("\0", 1)), "%00");
}

}  // namespace
}  // namespace library_client::link
