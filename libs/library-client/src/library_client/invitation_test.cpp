#include "library_client/invitation.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "library_client/labels.hpp"
#include "library_client/test_vectors.hpp"

namespace library_client::invitation {
namespace {

// The vectors Python's hashlib and hmac computed (testdata/proof_vectors.py).
const base::json::Value& vectors() {
  static const base::json::Value kVectors =
      *base::json::parse(library_client::embedded_test::find("proof-vectors.json")->bytes);
  return kVectors;
}

wire::Bytes32 bytes(const base::json::Value& v) { return *wire::bytes_32(v.get<std::string>()); }
fingerprint::Fingerprint fingerprint_of(const base::json::Value& v) {
  return fingerprint::Fingerprint(bytes(v));
}

TEST(Proofs, TheVectorsWereMadeWithOurLabels) {
  const auto& labels = vectors()["labels"];
  EXPECT_EQ(labels["lookup"], labels::kLabels.lookup);
  EXPECT_EQ(labels["key"], labels::kLabels.key);
  EXPECT_EQ(labels["proof"], labels::kLabels.proof);
  EXPECT_EQ(labels["join"], labels::kLabels.join);
}

TEST(Proofs, LookupKeyAndProofAgreeWithTheVectors) {
  ASSERT_FALSE(vectors()["invitations"].empty());
  for (const auto& v : vectors()["invitations"]) {
    const std::string code = v["code"];
    EXPECT_EQ(wire::hex(lookup_of(code)), v["lookup"]) << code;
    EXPECT_EQ(wire::hex(key_of(code)), v["key"]) << code;
  }
  ASSERT_FALSE(vectors()["proofs"].empty());
  for (const auto& v : vectors()["proofs"]) {
    const std::string code = v["code"];
    const auto f = fingerprint_of(v["fingerprint"]);
    const auto nonce = bytes(v["nonce"]);
    EXPECT_EQ(wire::hex(proof_with(key_of(code), f, nonce)), v["proof"]) << code;
    // The same through the invitation, typed in lower case with a space between groups.
    std::string typed = wire::show_pairing_code(code);
    for (char& c : typed) c = c == '-' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto invitation = Invitation::parse(typed);
    ASSERT_TRUE(invitation) << typed;
    EXPECT_EQ(wire::hex(invitation->lookup()), wire::hex(lookup_of(code)));
    EXPECT_EQ(wire::hex(invitation->proof(f, nonce)), v["proof"]) << typed;
  }
}

TEST(Proofs, CommitmentsAndJoinCodesAgreeWithTheVectors) {
  ASSERT_FALSE(vectors()["commitments"].empty());
  for (const auto& v : vectors()["commitments"]) {
    EXPECT_EQ(wire::commitment_of(bytes(v["nonce"])), v["commitment"]);
  }
  std::vector<std::string> codes;
  for (const auto& v : vectors()["joinCodes"]) {
    const std::string code =
        wire::join_code(fingerprint_of(v["fingerprint"]), bytes(v["clientNonce"]), bytes(v["serverNonce"]));
    EXPECT_EQ(code, v["code"]);
    codes.push_back(code);
  }
  // Among them a digest that is a multiple of a million and one that leaves 42.
  EXPECT_EQ(codes, (std::vector<std::string>{"189040", "000000", "000042"}));
}

TEST(Proofs, AFingerprintOneBitAwayDoesNotMatch) {
  const auto& v = vectors()["proofs"][0];
  const auto invitation = *Invitation::parse(v["code"].get<std::string>());
  const auto nonce = bytes(v["nonce"]);
  const auto f = fingerprint_of(v["fingerprint"]);
  const wire::Bytes32 received = bytes(v["proof"]);
  EXPECT_TRUE(proofs_match(invitation.proof(f, nonce), received));
  for (std::size_t byte : {0u, 17u, 31u}) {
    fingerprint::Fingerprint::Bytes flipped = f.bytes();
    flipped[byte] ^= 0x01;
    EXPECT_FALSE(proofs_match(invitation.proof(fingerprint::Fingerprint(flipped), nonce), received)) << byte;
  }
}

TEST(Proofs, MatchComparesEveryByte) {
  const wire::Bytes32 a = *wire::bytes_32(std::string(64, '5'));
  struct Case {
    std::size_t at;
    std::uint8_t flip;
  };
  for (const Case c : {Case{0, 0x80}, Case{15, 0x01}, Case{31, 0x01}, Case{31, 0xFF}}) {
    wire::Bytes32 b = a;
    b[c.at] ^= c.flip;
    EXPECT_FALSE(proofs_match(a, b)) << c.at;
    EXPECT_FALSE(proofs_match(b, a)) << c.at;
  }
  EXPECT_TRUE(proofs_match(a, a));
}

TEST(Invitation, Parses) {
  struct Case {
    const char* meaning;
    std::string text;
    std::optional<std::string> code;  // the normalised text
    std::string shown = "";
  };
  const std::vector<Case> cases = {
      {"12 characters in lower case, groups of four", "abcd efgh jkmn", "ABCDEFGHJKMN", "ABCD-EFGH-JKMN"},
      {"the same with spaces and line breaks around", " \r\n abcd efgh jkmn\n\t", "ABCDEFGHJKMN",
       "ABCD-EFGH-JKMN"},
      {"16 characters in their display form", "PQRS-TVWX-YZ23-4567", "PQRSTVWXYZ234567",
       "PQRS-TVWX-YZ23-4567"},
      {"dashes and spaces anywhere", "-2 3-4 5--6789ABCD ", "23456789ABCD", "2345-6789-ABCD"},
      {"13 characters", "ABCDEFGHJKMNP", std::nullopt},
      {"14 characters", "ABCDEFGHJKMNPQ", std::nullopt},
      {"15 characters", "ABCDEFGHJKMNPQR", std::nullopt},
      {"11 characters", "ABCDEFGHJKM", std::nullopt},
      {"17 characters", "ABCDEFGHJKMNPQRST", std::nullopt},
      {"an I", "ABCDEFGHJKMI", std::nullopt},
      {"an L", "ABCDEFGHJKML", std::nullopt},
      {"an O", "ABCDEFGHJKMO", std::nullopt},
      {"a U", "ABCDEFGHJKMU", std::nullopt},
      {"a 0", "ABCDEFGHJKM0", std::nullopt},
      {"a 1", "ABCDEFGHJKM1", std::nullopt},
      {"a lower-case l", "abcdefghjkml", std::nullopt},
      {"a tab between groups", "ABCD\tEFGH\tJKMN", std::nullopt},
      {"a no-break space between groups",
       "ABCD\xC2\xA0"
       "EFGHJKMN",
       std::nullopt},
      {"fullwidth letters",
       "\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3\xEF\xBC\xA4"
       "EFGHJKMN",
       std::nullopt},
      {"nothing", "", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = Invitation::parse(c.text);
    if (!c.code) {
      EXPECT_EQ(got, std::nullopt) << c.meaning;
      continue;
    }
    ASSERT_TRUE(got) << c.meaning;
    EXPECT_EQ(got->text(), *c.code) << c.meaning;
    EXPECT_EQ(got->display(), c.shown) << c.meaning;
    EXPECT_EQ(Invitation::parse(got->display()), got) << c.meaning;
  }
}

TEST(Invitation, NormalisingKeepsWhiteSpaceOtherThanSpaces) {
  // Only the invitation trims; the wire rule drops spaces and dashes and nothing else.
  EXPECT_EQ(wire::normalize_pairing_code("abcd efgh jkmn"), "ABCDEFGHJKMN");
  EXPECT_EQ(wire::normalize_pairing_code("\nABCDEFGHJKMN"), std::nullopt);
  EXPECT_EQ(wire::show_pairing_code("ABCDEFGHJKMNP"), "ABCD-EFGH-JKMN-P");
}

TEST(JoinCode, Shows) {
  struct Case {
    std::string code;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"000000", "000 000"}, {"000042", "000 042"}, {"189040", "189 040"},
      {"123", "123"},        {"12", "12"},          {"", ""},
      {"1234", "123 4"},
  };
  for (const Case& c : cases) EXPECT_EQ(wire::show_join_code(c.code), c.shown) << c.code;
}

}  // namespace
}  // namespace library_client::invitation
