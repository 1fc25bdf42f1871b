// Proving an invitation, pairing, asking to join and waiting, against the test library server.
#include "library_client/pairing.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/testing/certificates.hpp"
#include "library_client/join.hpp"
#include "library_client/testing/library_server.hpp"

namespace library_client::pairing {
namespace {

using error::Error;
using testing::LibraryServer;

const std::string kToken(64, 'c');

tls::Seen seen_of(const LibraryServer& library) { return tls::Seen{library.fingerprint(), false}; }

std::string proof_body(std::string hex) { return *wire::written(wire::InvitationProof{std::move(hex)}); }

TEST(CheckInvitation, TakesOnlyTheProofOfTheCodeOverThePinnedKey) {
  LibraryServer library;
  const invitation::Invitation code = library.invite();
  const invitation::Invitation unknown = *invitation::Invitation::parse("ABCD-EFGH-JKMN");
  struct Case {
    std::string meaning;
    std::function<void()> arm;
    invitation::Invitation code;
    std::function<fingerprint::Fingerprint()> pinned;
    std::expected<void, Error> outcome;
  };
  const auto its_key = [&] { return library.fingerprint(); };
  const std::vector<Case> cases = {
      {"the server's own proof", [] {}, code, its_key, {}},
      {"a proof of 32 bytes that does not match", [&] { library.answer("POST", "/v1/invitations/proof", 200, proof_body(std::string(64, '0'))); },
       code, its_key, std::unexpected(Error{Error::NotTheServer{}})},
      {"a proof of 31 bytes", [&] { library.answer("POST", "/v1/invitations/proof", 200, proof_body(std::string(62, 'a'))); },
       code, its_key, std::unexpected(Error{Error::Malformed{}})},
      {"a proof in capitals", [&] { library.answer("POST", "/v1/invitations/proof", 200, proof_body(std::string(64, 'A'))); },
       code, its_key, std::unexpected(Error{Error::Malformed{}})},
      {"an answer that is no proof", [&] { library.answer("POST", "/v1/invitations/proof", 200, std::string("[]")); },
       code, its_key, std::unexpected(Error{Error::Malformed{}})},
      {"a code the server never issued", [] {}, unknown, its_key, std::unexpected(Error{Error::Refused{"pairing-code"}})},
      {"another key pinned", [] {}, code,
       [] { return *fingerprint::Fingerprint::parse(std::string(64, '7')); }, std::unexpected(Error{Error::NotTheServer{}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    c.arm();
    EXPECT_EQ(check_invitation(library.address(), c.pinned(), c.code), c.outcome);
  }
  for (const auto& logged : library.log()) {
    EXPECT_EQ(logged.path, "/v1/invitations/proof");
    EXPECT_EQ(logged.device, std::nullopt);
  }
}

TEST(Pair, KeepsTheTokenTheTrimmedNameAndOnlyAServerName) {
  struct Case {
    std::string meaning;
    std::optional<std::string> answered;  // the pair answer's body; none for the server's own
    std::expected<std::optional<std::string>, Error> server_name;
  };
  const std::vector<Case> cases = {
      {"the server's own answer", std::nullopt, std::optional<std::string>("Test Library")},
      {"a name with spaces around it", R"({"token":")" + kToken + R"(","serverName":"  Shelf  "})", std::optional<std::string>("Shelf")},
      {"no name", R"({"token":")" + kToken + R"("})", std::optional<std::string>()},
      {"an empty name", R"({"token":")" + kToken + R"(","serverName":""})", std::optional<std::string>()},
      {"a name with a dot", R"({"token":")" + kToken + R"(","serverName":"nas.local"})", std::optional<std::string>()},
      {"a token in capitals", R"({"token":")" + std::string(64, 'C') + R"(","serverName":"Shelf"})",
       std::unexpected(Error{Error::Malformed{}})},
      {"a short token", R"({"token":"abc"})", std::unexpected(Error{Error::Malformed{}})},
      {"no token", R"({"serverName":"Shelf"})", std::unexpected(Error{Error::Malformed{}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    LibraryServer library;
    const invitation::Invitation code = library.invite();
    if (c.answered) library.answer("POST", "/v1/pair", 201, *c.answered);
    auto paired = pair(library.address(), seen_of(library), "  " + code.text() + " ", "  Laptop \t");
    if (!c.server_name) {
      EXPECT_EQ(paired, std::unexpected(c.server_name.error()));
      continue;
    }
    ASSERT_TRUE(paired) << paired.error();
    EXPECT_EQ(paired->server_name, *c.server_name);
    EXPECT_EQ(paired->device_name, "Laptop");
    EXPECT_EQ(paired->address, library.address());
    EXPECT_EQ(paired->fingerprint, library.fingerprint());
    EXPECT_EQ(paired->trust, Paired::Trust::pinned);
    if (!c.answered) {
      EXPECT_EQ(library.device_names(), std::vector<std::string>{"Laptop"}) << "sent trimmed";
    }
  }
}

TEST(Pair, KeepsSystemTrustWhenTheSystemTrustedWhatItSaw) {
  LibraryServer library;
  const invitation::Invitation code = library.invite();
  auto paired = pair(library.address(), tls::Seen{library.fingerprint(), true}, code.text(), "Laptop");
  ASSERT_TRUE(paired) << paired.error();
  EXPECT_EQ(paired->trust, Paired::Trust::system);
}

TEST(AskToJoin, ReadsTheServersAnswerStrictly) {
  const std::string nonce(64, 'd');
  const std::string request(32, 'e');
  struct Case {
    std::string meaning;
    std::string answered;
  };
  const std::vector<Case> cases = {
      {"a server nonce of 31 bytes", R"({"request":")" + request + R"(","serverName":"Shelf","serverNonce":")" +
                                         std::string(62, 'd') + R"("})"},
      {"a server nonce in capitals", R"({"request":")" + request + R"(","serverName":"Shelf","serverNonce":")" +
                                         std::string(64, 'D') + R"("})"},
      {"a request id that is no id", R"({"request":"../x","serverName":"Shelf","serverNonce":")" + nonce + R"("})"},
      {"a server name with a dot", R"({"request":")" + request + R"(","serverName":"nas.local","serverNonce":")" +
                                       nonce + R"("})"},
      {"no server name", R"({"request":")" + request + R"(","serverNonce":")" + nonce + R"("})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    LibraryServer library;
    library.answer("POST", "/v1/join", 202, c.answered);
    EXPECT_EQ(join::ask_to_join(library.address(), "Laptop"), std::unexpected(Error{Error::Malformed{}}));
  }
}

TEST(AskToJoin, AnExpectedKeyKeepsTheRequestFromAnyOtherServer) {
  LibraryServer library;
  const auto other = *fingerprint::Fingerprint::parse(std::string(64, '7'));
  EXPECT_EQ(join::ask_to_join(library.address(), "Laptop", other), std::unexpected(Error{Error::NotTheServer{}}));
  EXPECT_TRUE(library.log().empty()) << "nothing was written to it";
  EXPECT_TRUE(join::ask_to_join(library.address(), "Laptop", library.fingerprint()));
}

TEST(JoinWait, FollowsTheAdminsDecision) {
  LibraryServer library;
  auto joining = join::ask_to_join(library.address(), "  Laptop ");
  ASSERT_TRUE(joining) << joining.error();
  const std::shared_ptr<const join::Joining> j = *joining;
  ASSERT_EQ(library.join_requests(), std::vector<std::string>{j->request()});
  EXPECT_EQ(j->server_name(), "Test Library");
  EXPECT_EQ(j->seen(), seen_of(library));

  EXPECT_EQ(j->wait(), join::Joining::Answer(join::Joining::Waiting{}));
  EXPECT_EQ(library.join_code(j->request()), j->code()) << "both sides show the same six digits";

  library.approve(j->request());
  auto let_in = j->wait();
  ASSERT_TRUE(let_in) << let_in.error();
  const auto* paired = std::get_if<Paired>(&*let_in);
  ASSERT_NE(paired, nullptr);
  EXPECT_EQ(paired->device_name, "Laptop") << "the name the server registered, trimmed when asking";
  EXPECT_EQ(paired->server_name, "Test Library");
  EXPECT_EQ(paired->fingerprint, library.fingerprint());
  EXPECT_EQ(library.device_names(), std::vector<std::string>{"Laptop"});
  EXPECT_EQ(j->wait(), std::unexpected(Error{Error::NotFound{}})) << "the request is gone once let in";

  auto denied = join::ask_to_join(library.address(), "Phone");
  ASSERT_TRUE(denied);
  library.deny((*denied)->request());
  EXPECT_EQ((*denied)->wait(), std::unexpected(Error{Error::Refused{"join-denied"}}));
  library.forget((*denied)->request());
  EXPECT_EQ((*denied)->wait(), std::unexpected(Error{Error::NotFound{}}));
}

TEST(JoinWait, ALetInNameThatIsNoDeviceNameIsNotKept) {
  struct Case {
    std::string meaning;
    std::string device_name;
    std::optional<std::string> kept;
  };
  const std::vector<Case> cases = {
      {"a name with spaces around it", "  Laptop (2) ", "Laptop (2)"},
      {"an empty name", "", std::nullopt},
      {"a control character", "Lap\x07top", std::nullopt},
      {"65 characters", std::string(65, 'x'), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    LibraryServer library;
    auto joining = join::ask_to_join(library.address(), "Laptop");
    ASSERT_TRUE(joining);
    base::json::Ordered letIn = base::json::Ordered::object();
    letIn["state"] = "letIn";
    letIn["token"] = kToken;
    letIn["deviceName"] = c.device_name;
    library.answer("POST", wire::join_path((*joining)->request()), 200, letIn.dump());
    auto answer = (*joining)->wait();
    ASSERT_TRUE(answer) << answer.error();
    ASSERT_TRUE(std::holds_alternative<Paired>(*answer));
    EXPECT_EQ(std::get<Paired>(*answer).device_name, c.kept);
  }
  LibraryServer library;
  auto joining = join::ask_to_join(library.address(), "Laptop");
  ASSERT_TRUE(joining);
  library.answer("POST", wire::join_path((*joining)->request()), 200,
                 std::string(R"({"state":"letIn","token":"abc","deviceName":"Laptop"})"));
  EXPECT_EQ((*joining)->wait(), std::unexpected(Error{Error::Malformed{}})) << "a token that is no token";
}

}  // namespace
}  // namespace library_client::pairing
