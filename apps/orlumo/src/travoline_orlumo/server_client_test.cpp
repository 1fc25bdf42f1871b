#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "base/testing/certificates.hpp"
#include "library_client/testing/library_server.hpp"
#include "library_client/testing/tls_server.hpp"
#include "travoline_orlumo/server.hpp"
#include "travoline_orlumo/testing/server.hpp"

namespace travoline_orlumo::server {
namespace {

namespace lc = library_client;
using Error = lc::error::Error;

class ClientOf : public testing::PairedTest {
 protected:
  lc::testing::LibraryServer library;
  std::string device_token = library.add_device("Desk");

  void SetUp() override {
    PairedTest::SetUp();
    keys->plant("library-server", device_token);
  }

  Paired pairing(std::string fingerprint, KeptTrust trust = KeptTrust::pinned) const {
    Paired p = stored(library.address().text());
    p.fingerprint = std::move(fingerprint);
    p.trust = trust;
    return p;
  }
};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST_F(ClientOf, PinsTheStoredFingerprintInAnyOfItsForms) {
  const std::string shown = library.fingerprint().display();
  std::string colons = shown, bare = shown;
  std::replace(colons.begin(), colons.end(), ' ', ':');
  std::erase(bare, ' ');
  for (const std::string& form : {shown, lower(shown), colons, bare}) {
    SCOPED_TRACE(form);
    auto client = client_of(pairing(form));
    ASSERT_TRUE(client);
    EXPECT_EQ(client->list(), (std::vector<lc::wire::GuideSummary>{}));
  }
  ASSERT_FALSE(library.log().empty());
  EXPECT_EQ(library.log().back().device, "Desk") << "the stored token went with it";
}

TEST_F(ClientOf, AnotherKeyIsNotTheServer) {
  const std::string pinned = library.fingerprint().display();
  library.use(base::testing::self_signed());
  auto client = client_of(pairing(pinned));
  ASSERT_TRUE(client);
  EXPECT_EQ(client->list(), std::unexpected(Error{Error::NotTheServer{}}));
}

TEST_F(ClientOf, SystemTrustIgnoresAGarbledFingerprint) {
  const base::testing::Identity authority = base::testing::authority();
  library.use(base::testing::signed_by(authority));
  auto roots = lc::tls::roots_seam().scoped(std::make_shared<lc::testing::TestRoots>(authority));
  auto client = client_of(pairing("not a fingerprint", KeptTrust::system));
  ASSERT_TRUE(client);
  EXPECT_TRUE(client->list());
  EXPECT_FALSE(client_of(pairing("not a fingerprint", KeptTrust::pinned))) << "pinned needs one";
}

TEST_F(ClientOf, NoneWithoutAUsableTokenOrAddress) {
  const std::string shown = library.fingerprint().display();
  struct Case {
    std::string meaning;
    std::function<void(Paired&)> set;
  };
  const std::vector<Case> cases = {
      {"no token", [&](Paired&) { ASSERT_TRUE(keys->remove("library-server")); }},
      {"a token in capitals", [&](Paired&) { keys->plant("library-server", std::string(64, 'A')); }},
      {"a short token", [&](Paired&) { keys->plant("library-server", "abc"); }},
      {"the keychain fails", [&](Paired&) { keys->fail({.get = true}); }},
      {"a bad address", [](Paired& p) { p.address = "https://"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    keys->fail({});
    keys->plant("library-server", device_token);
    Paired p = pairing(shown);
    c.set(p);
    EXPECT_FALSE(client_of(p));
  }
  keys->fail({});
}

}  // namespace
}  // namespace travoline_orlumo::server
