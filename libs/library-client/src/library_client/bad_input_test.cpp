// Every parser of the client meets texts mangled at random: it answers none or a refusal and
// never throws, and what it does take holds its rules.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "library_client/address.hpp"
#include "library_client/fingerprint.hpp"
#include "library_client/invitation.hpp"
#include "library_client/link.hpp"
#include "base/testing/certificates.hpp"
#include "library_client/token.hpp"
#include "library_client/wire.hpp"

namespace library_client {
namespace {

const std::string kId = "0123456789abcdef0123456789abcdef";
const std::string kTag = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// Bytes flipped, dropped, doubled and special bytes put in, a few at a time.
class Mangler {
 public:
  explicit Mangler(unsigned seed) : rng_(seed) {}

  std::string operator()(std::string text) {
    static const std::string kSpecial = std::string("\"\\{}[]:,%-+/.\0\x7F\x80\xC3\xFF \t\n", 21) + "aZ09";
    const int edits = pick(4) + 1;
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = text.empty() ? 0 : static_cast<std::size_t>(pick(static_cast<int>(text.size())));
      switch (pick(4)) {
        case 0:
          if (!text.empty())
            text[at] = kSpecial[static_cast<std::size_t>(pick(static_cast<int>(kSpecial.size())))];
          break;
        case 1:
          if (!text.empty()) text.erase(at, 1);
          break;
        case 2:
          text.insert(at, text.substr(at, static_cast<std::size_t>(pick(8))));
          break;
        default:
          text.insert(at, 1, kSpecial[static_cast<std::size_t>(pick(static_cast<int>(kSpecial.size())))]);
      }
    }
    return text;
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  std::mt19937 rng_;
};

constexpr int kRounds = 1000;

TEST(BadInput, AddressesAndLinks) {
  const std::vector<std::string> seeds = {
      "https://Library.Local:8443/", "[fe80::1]:9000", "10.0.0.1",
      "travoline-orlumo://join/?address=%5Bfe80%3A%3A1%5D%3A9000&code=ABCD-EFGH-JKMN",
      "travoline-orlumo://join?code=PQRS-TVWX-YZ23-4567&address=office.local%3A80"};
  Mangler mangle(7);
  for (int i = 0; i < kRounds; ++i) {
    for (const std::string& seed : seeds) {
      const std::string text = mangle(seed);
      std::optional<address::Address> a;
      std::optional<link::JoinLink> l;
      ASSERT_NO_THROW(a = address::Address::parse(text));
      ASSERT_NO_THROW(l = link::JoinLink::parse(text));
      ASSERT_NO_THROW((void)address::port(text));
      if (a) {
        EXPECT_TRUE(address::is_server_name(a->host)) << text;
        EXPECT_EQ(address::Address::parse(a->text()), a) << text;
      }
      if (l) {
        EXPECT_EQ(link::JoinLink::parse(link::join_link(l->address, l->code)), l) << text;
      }
    }
  }
}

TEST(BadInput, CodesTokensAndFingerprints) {
  const std::vector<std::string> seeds = {
      "abcd efgh jkmn", "PQRS-TVWX-YZ23-4567", kTag, kId,
      "070F 171F 272F 373F 474F 575F 676F 777F 878F 979F A7AF B7BF C7CF D7DF E7EF F7FF"};
  Mangler mangle(11);
  for (int i = 0; i < kRounds; ++i) {
    for (const std::string& seed : seeds) {
      const std::string text = mangle(seed);
      std::optional<invitation::Invitation> code;
      ASSERT_NO_THROW(code = invitation::Invitation::parse(text));
      if (code) {
        EXPECT_EQ(invitation::Invitation::parse(code->display()), code) << text;
      }
      ASSERT_NO_THROW((void)wire::normalize_pairing_code(text));
      ASSERT_NO_THROW((void)fingerprint::Fingerprint::parse(text));
      ASSERT_NO_THROW((void)token::DeviceToken::make(text));
      ASSERT_NO_THROW((void)wire::GuideId::parse(text));
      ASSERT_NO_THROW((void)wire::bytes_32(text));
      ASSERT_NO_THROW((void)wire::is_device_name(text));
      ASSERT_NO_THROW((void)wire::is_error_code(text));
    }
  }
}

TEST(BadInput, Certificates) {
  const std::vector<std::uint8_t> der = base::testing::self_signed().der();
  const std::string seed(der.begin(), der.end());
  Mangler mangle(13);
  for (int i = 0; i < kRounds; ++i) {
    const std::string bytes = mangle(seed);
    const std::vector<std::uint8_t> mangled(bytes.begin(), bytes.end());
    ASSERT_NO_THROW((void)fingerprint::Fingerprint::of_certificate(mangled));
  }
}

TEST(BadInput, Answers) {
  const std::string summary = R"({"id":")" + kId + R"(","title":"t","steps":3,"updatedAt":"u","etag":")" +
                              kTag + R"(","coverHash":null})";
  const std::vector<std::string> seeds = {
      R"({"guides":[)" + summary + "," + summary + "]}",
      R"({"token":")" + kTag + R"(","serverName":"Office"})",
      R"({"request":")" + kId + R"(","serverName":"Office","serverNonce":")" + kTag + "\"}",
      R"({"state":"letIn","token":")" + kTag + R"(","deviceName":"Desk"})",
      R"({"code":"ABCD-EFGH-JKMN","expiresIn":3600})",
      R"({"proof":")" + kTag + "\"}",
      R"({"code":"rate-limited","detail":"later"})"};
  Mangler mangle(17);
  for (int i = 0; i < kRounds; ++i) {
    for (const std::string& seed : seeds) {
      const std::string body = mangle(seed);
      base::json::Result<wire::GuideList> list = std::unexpected(base::json::Error{});
      ASSERT_NO_THROW(list = wire::read<wire::GuideList>(body));
      if (list) {
        // A list is taken whole or not at all: no summary in it breaks a rule.
        for (const auto& g : list->guides) {
          EXPECT_TRUE(wire::GuideId::parse(g.id.text())) << body;
          EXPECT_TRUE(wire::Etag::parse(g.etag.text())) << body;
          if (g.coverHash) {
            EXPECT_TRUE(wire::Etag::parse(g.coverHash->text())) << body;
          }
        }
      }
      ASSERT_NO_THROW((void)wire::read<wire::GuideSummary>(body));
      ASSERT_NO_THROW((void)wire::read<wire::PairResponse>(body));
      ASSERT_NO_THROW((void)wire::read<wire::JoinStarted>(body));
      ASSERT_NO_THROW((void)wire::read<wire::JoinAnswer>(body));
      ASSERT_NO_THROW((void)wire::read<wire::InvitationResponse>(body));
      ASSERT_NO_THROW((void)wire::read<wire::InvitationProof>(body));
      ASSERT_NO_THROW((void)wire::read<wire::ErrorBody>(body));
    }
  }
}

}  // namespace
}  // namespace library_client
