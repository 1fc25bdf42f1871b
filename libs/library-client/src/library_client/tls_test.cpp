#include "library_client/tls.hpp"

#include <gtest/gtest.h>
#include <openssl/err.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/testing/certificates.hpp"
#include "base/testing/https_server.hpp"
#include "library_client/testing/tls_server.hpp"

namespace library_client::tls {
namespace {

using base::testing::Identity;
using base::testing::HttpsServer;

address::Address at(const std::string& host, const HttpsServer& server) {
  return *address::Address::make(host, server.port());
}

fingerprint::Fingerprint fingerprint_of(const Identity& identity) {
  return *fingerprint::Fingerprint::of_certificate(identity.der());
}

// What a handshake came to: accepted, refused for the certificate, or failed otherwise.
enum class Outcome { accepted, certificate, other };

Outcome outcome_of(const std::expected<void, HandshakeFailure>& r) {
  if (r) return Outcome::accepted;
  return is_certificate_failure(r.error()) ? Outcome::certificate : Outcome::other;
}

std::ostream& operator<<(std::ostream& out, Outcome o) {
  return out << (o == Outcome::accepted ? "accepted" : o == Outcome::certificate ? "certificate" : "other");
}

class Handshakes : public ::testing::Test {
 protected:
  Identity authority_ = base::testing::authority();
  Identity server_ = base::testing::self_signed();
  // The test authority stands for the system's roots.
  base::Seam<Roots>::Scoped roots_ = roots_seam().scoped(std::make_shared<testing::TestRoots>(authority_));
};

TEST_F(Handshakes, APinDecidesByTheKeyAlone) {
  struct Case {
    const char* meaning;
    Identity identity;
    Outcome want;
  };
  const std::vector<Case> cases = {
      {"the pinned certificate", server_, Outcome::accepted},
      {"the same key re-issued", base::testing::reissued(server_), Outcome::accepted},
      {"the same key, expired", base::testing::expired(server_.key), Outcome::accepted},
      {"a new key, self-signed", base::testing::self_signed(), Outcome::certificate},
      {"a new key the trusted authority signed for the name", base::testing::signed_by(authority_),
       Outcome::certificate},
  };
  const Config pinned = pinned_config(fingerprint_of(server_));
  for (const Case& c : cases) {
    HttpsServer server(c.identity);
    EXPECT_EQ(outcome_of(testing::handshake(pinned, at("localhost", server))), c.want) << c.meaning;
  }
}

TEST_F(Handshakes, ACaptureRecordsTheKeyAndTheSystemsVerdict) {
  struct Case {
    const char* meaning;
    Identity identity;
    std::string host;
    bool trusted;
  };
  Identity expired_leaf = base::testing::issue(
      base::testing::new_key(), {.alt_names = "DNS:localhost", .serial = 12, .from_days = -60, .to_days = -1},
      &authority_);
  const std::vector<Case> cases = {
      {"self-signed", server_, "localhost", false},
      {"signed by the authority, for its DNS name", base::testing::signed_by(authority_), "localhost", true},
      {"signed by the authority, for its IP address", base::testing::signed_by(authority_), "127.0.0.1", true},
      {"signed by the authority, for another name", base::testing::signed_by(authority_), "elsewhere.test", false},
      {"signed by the authority, expired", expired_leaf, "localhost", false},
  };
  for (const Case& c : cases) {
    HttpsServer server(c.identity);
    const auto capture = CaptureVerifier::make();
    EXPECT_EQ(capture->seen(), std::nullopt);
    EXPECT_TRUE(testing::handshake(config(capture), at(c.host, server))) << c.meaning;
    EXPECT_EQ(capture->seen(), (Seen{fingerprint_of(c.identity), c.trusted})) << c.meaning;
  }
}

TEST_F(Handshakes, SystemTrustTakesOnlyWhatTheRootsAccept) {
  const Config system = trusted_config(Trust{Trust::System{}});
  HttpsServer signed_server(base::testing::signed_by(authority_));
  HttpsServer self_signed_server(server_);
  EXPECT_EQ(outcome_of(testing::handshake(system, at("localhost", signed_server))), Outcome::accepted);
  EXPECT_EQ(outcome_of(testing::handshake(system, at("elsewhere.test", signed_server))),
            Outcome::certificate);
  EXPECT_EQ(outcome_of(testing::handshake(system, at("localhost", self_signed_server))),
            Outcome::certificate);
  // A pinned trust goes the pin's way, not the roots'.
  const Config pinned = trusted_config(Trust{Trust::Pinned{fingerprint_of(server_)}});
  EXPECT_EQ(outcome_of(testing::handshake(pinned, at("localhost", self_signed_server))), Outcome::accepted);
  EXPECT_EQ(outcome_of(testing::handshake(pinned, at("localhost", signed_server))), Outcome::certificate);
}

TEST_F(Handshakes, AServerWithoutTls13FailsButNotForItsCertificate) {
  HttpsServer server(server_, base::testing::Mode::tls12_only);
  const auto capture = CaptureVerifier::make();
  const auto r = testing::handshake(config(capture), at("localhost", server));
  ASSERT_FALSE(r);
  EXPECT_FALSE(is_certificate_failure(r.error()));
  EXPECT_EQ(capture->seen(), std::nullopt);
}

TEST_F(Handshakes, TheServerNameIndicationGoesOnlyWithDnsNames) {
  HttpsServer server(server_);
  const Config pinned = pinned_config(fingerprint_of(server_));
  for (const char* host : {"localhost", "127.0.0.1", "::1"}) {
    EXPECT_TRUE(testing::handshake(pinned, at(host, server))) << host;
  }
  EXPECT_EQ(server.names(),
            (std::vector<std::optional<std::string>>{"localhost", std::nullopt, std::nullopt}));
}

TEST(CertificateFailure, TellsTheCertificateFromTheRest) {
  struct Case {
    const char* meaning;
    HandshakeFailure failure;
    bool certificate;
  };
  const auto ssl = [](int reason) { return ERR_PACK(ERR_LIB_SSL, 0, reason); };
  const std::vector<Case> cases = {
      {"the verifier refused", {.ssl_error = SSL_ERROR_SSL, .refused = true}, true},
      {"the chain check failed",
       {.ssl_error = SSL_ERROR_SSL, .errors = {ssl(SSL_R_CERTIFICATE_VERIFY_FAILED)}},
       true},
      {"the certificate does not parse",
       {.ssl_error = SSL_ERROR_SSL, .errors = {ERR_PACK(ERR_LIB_ASN1, 0, 0), ssl(ERR_R_ASN1_LIB)}},
       true},
      {"the certificate's length is wrong",
       {.ssl_error = SSL_ERROR_SSL, .errors = {ssl(SSL_R_CERT_LENGTH_MISMATCH)}},
       true},
      {"the handshake signature fails",
       {.ssl_error = SSL_ERROR_SSL, .errors = {ssl(SSL_R_BAD_SIGNATURE)}},
       true},
      {"the signature is of the wrong type",
       {.ssl_error = SSL_ERROR_SSL, .errors = {ssl(SSL_R_WRONG_SIGNATURE_TYPE)}},
       true},
      {"the versions do not meet",
       {.ssl_error = SSL_ERROR_SSL, .errors = {ssl(SSL_R_UNSUPPORTED_PROTOCOL)}},
       false},
      {"the server alerted a version mismatch",
       {.ssl_error = SSL_ERROR_SSL, .errors = {ssl(SSL_R_TLSV1_ALERT_PROTOCOL_VERSION)}},
       false},
      {"the connection was reset", {.ssl_error = SSL_ERROR_SYSCALL, .system_error = ECONNRESET}, false},
      {"the read timed out", {.ssl_error = SSL_ERROR_SYSCALL, .system_error = EAGAIN}, false},
      {"the signature reason from another library",
       {.ssl_error = SSL_ERROR_SSL, .errors = {ERR_PACK(ERR_LIB_X509, 0, SSL_R_BAD_SIGNATURE)}},
       false},
      {"nothing recorded", {}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_certificate_failure(c.failure), c.certificate) << c.meaning;
  }
}

TEST(Verifiers, DebugForms) {
  const fingerprint::Fingerprint f(fingerprint::Fingerprint::Bytes{});
  EXPECT_EQ(PinnedVerifier(f).debug(), "PinnedVerifier(" + f.debug() + ")");
  EXPECT_EQ(CaptureVerifier::make()->debug(), "CaptureVerifier");
}

TEST(Verifiers, RefuseWhatShowsNoCertificate) {
  const Presented none{{}, {"localhost", false}};
  const Presented garbage{{{0x30, 0x00}}, {"localhost", false}};
  const fingerprint::Fingerprint f(fingerprint::Fingerprint::Bytes{});
  const auto capture = CaptureVerifier::make();
  for (const Presented* p : {&none, &garbage}) {
    EXPECT_FALSE(PinnedVerifier(f).verify(*p));
    EXPECT_FALSE(system_verifier()->verify(*p));
    EXPECT_FALSE(capture->verify(*p));
  }
  EXPECT_EQ(capture->seen(), std::nullopt);
}

}  // namespace
}  // namespace library_client::tls
