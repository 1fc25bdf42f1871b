#include "library_client/fingerprint.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <optional>
#include <string>
#include <vector>

#include "base/testing/certificates.hpp"

namespace library_client::fingerprint {
namespace {

Fingerprint counting() {
  Fingerprint::Bytes b{};
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 8 + 7);
  return Fingerprint(b);
}

// The bytes of `counting`, as plain digits.
const std::string kDigits = "070f171f272f373f474f575f676f777f878f979fa7afb7bfc7cfd7dfe7eff7ff";

TEST(Fingerprint, DisplayAndDebugForms) {
  const Fingerprint f = counting();
  EXPECT_EQ(f.display(), "070F 171F 272F 373F 474F 575F 676F 777F 878F 979F A7AF B7BF C7CF D7DF E7EF F7FF");
  EXPECT_EQ(f.display().size(), 79u);
  EXPECT_EQ(f.debug(), "Fingerprint(" + f.display() + ")");
}

TEST(Fingerprint, Parses) {
  struct Case {
    const char* meaning;
    std::string text;
    bool reads;
  };
  std::string pairs;
  for (std::size_t i = 0; i < kDigits.size(); i += 2) pairs += (i > 0 ? ":" : "") + kDigits.substr(i, 2);
  std::string tabbed = counting().display();
  tabbed[4] = '\t';
  std::string broken = counting().display();
  broken[9] = '\n';
  std::string with_g = kDigits;
  with_g[10] = 'g';
  const std::vector<Case> cases = {
      {"the display form", counting().display(), true},
      {"64 lower-case digits", kDigits, true},
      {"colon-separated pairs", pairs, true},
      {"upper and lower case mixed", "070F171f" + kDigits.substr(8), true},
      {"colons and spaces around", " ::" + kDigits + ": ", true},
      {"a tab between groups", tabbed, false},
      {"a line break between groups", broken, false},
      {"62 digits", kDigits.substr(0, 62), false},
      {"63 digits", kDigits.substr(0, 63), false},
      {"66 digits", kDigits + "00", false},
      {"a g", with_g, false},
      {"a 0x prefix", "0x" + kDigits.substr(2), false},
      {"nothing", "", false},
      {"colons only", ":::", false},
  };
  for (const Case& c : cases) {
    const auto got = Fingerprint::parse(c.text);
    if (c.reads) {
      EXPECT_EQ(got, counting()) << c.meaning;
    } else {
      EXPECT_EQ(got, std::nullopt) << c.meaning;
    }
  }
}

// SHA-256 of the key's DER made another way than the certificate's own SubjectPublicKeyInfo.
Fingerprint of_key(EVP_PKEY* key) {
  unsigned char* der = nullptr;
  const int n = i2d_PUBKEY(key, &der);
  Fingerprint::Bytes digest{};
  unsigned int size = 0;
  EVP_Digest(der, static_cast<std::size_t>(n), digest.data(), &size, EVP_sha256(), nullptr);
  OPENSSL_free(der);
  return Fingerprint(digest);
}

TEST(Fingerprint, OfCertificateIsTheDigestOfItsKey) {
  const base::testing::Identity first = base::testing::self_signed();
  EXPECT_EQ(Fingerprint::of_certificate(first.der()), of_key(first.key.get()));
  // A renewed certificate keeps the key and so the fingerprint; a new key does not.
  EXPECT_EQ(Fingerprint::of_certificate(base::testing::reissued(first).der()), of_key(first.key.get()));
  const base::testing::Identity other = base::testing::self_signed();
  EXPECT_NE(Fingerprint::of_certificate(other.der()), Fingerprint::of_certificate(first.der()));
}

TEST(Fingerprint, OfCertificateRefusesWhatIsNotOneCertificate) {
  const std::vector<std::uint8_t> der = base::testing::self_signed().der();
  std::vector<std::uint8_t> trailing = der;
  trailing.push_back(0);
  const std::vector<std::uint8_t> cut(der.begin(), der.end() - 1);
  const std::vector<std::vector<std::uint8_t>> refused = {{}, {0x30, 0x00}, cut, trailing, {'n', 'o'}};
  for (const auto& bytes : refused) {
    EXPECT_EQ(Fingerprint::of_certificate(bytes), std::nullopt) << bytes.size() << " bytes";
  }
}

TEST(Fingerprint, Matches) {
  const base::testing::Identity server = base::testing::self_signed();
  const Fingerprint pin = *Fingerprint::of_certificate(server.der());
  EXPECT_TRUE(pin.matches(server.der()));
  EXPECT_TRUE(pin.matches(base::testing::expired(server.key).der()));
  EXPECT_FALSE(pin.matches(base::testing::self_signed().der()));
  EXPECT_FALSE(pin.matches({}));
  Fingerprint::Bytes flipped = pin.bytes();
  flipped[31] ^= 1;
  EXPECT_FALSE(Fingerprint(flipped).matches(server.der()));
}

}  // namespace
}  // namespace library_client::fingerprint
