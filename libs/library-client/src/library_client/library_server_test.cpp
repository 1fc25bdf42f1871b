// The test library server, through the real client and transport.
#include "library_client/testing/library_server.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <variant>
#include <string>
#include <vector>

#include "library_client/client.hpp"
#include "library_client/invitation.hpp"
#include "library_client/join.hpp"
#include "library_client/transport.hpp"
#include "library_client/wire.hpp"
#include "pqz/testing/archives.hpp"

namespace library_client {
namespace {

using namespace std::chrono_literals;
using client::Client;
using error::Error;
using testing::LibraryServer;

const std::string kA(32, 'a');
const std::string kB(32, 'b');

wire::GuideId id_of(const std::string& text) { return *wire::GuideId::parse(text); }

// An archive of one guide without frames; `title` tells two versions apart.
std::vector<std::uint8_t> archive(const std::string& id, std::string title = "Send the report", std::size_t steps = 2) {
  pqz::doc::GuideDoc doc = pqz::testing::guide(id, steps, false);
  doc.guide.title = std::move(title);
  return pqz::testing::build(pqz::testing::crafted(pqz::testing::Content{{doc}, {}}));
}
body::Buffer buffer(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

class TestLibrary : public ::testing::Test {
 protected:
  LibraryServer library;
  std::string device = library.add_device("Desk");

  Client client(client::Options options = {}) const {
    return Client::make(library.address(), tls::Trust{tls::Trust::Pinned{library.fingerprint()}},
                        *token::DeviceToken::make(device), options);
  }
  static client::Options short_limits() {
    client::Options o;
    o.connect_limit = 2s;
    o.moving_limit = 300ms;
    o.waiting_limit = 300ms;
    return o;
  }
  // A first-contact request: pinned, no token.
  std::expected<std::string, Error> first_contact(std::string_view path, const std::string& body) const {
    const transport::Transport t =
        client::transport_for(library.address(), client::Options{}, tls::pinned_config(library.fingerprint()));
    auto answer = t.send("POST", path, {{"content-type", "application/json"}},
                         body::OutBody::bytes(std::vector<std::uint8_t>(body.begin(), body.end())), std::nullopt);
    if (!answer) return std::unexpected(answer.error());
    auto ok = client::expect(std::move(*answer), {200, 201, 202});
    if (!ok) return std::unexpected(ok.error());
    auto bytes = transport::read_capped(*ok, 16'384);
    if (!bytes) return std::unexpected(bytes.error());
    return std::string(bytes->begin(), bytes->end());
  }
};

TEST_F(TestLibrary, KeepsGuidesByTheirTags) {
  const Client c = client();
  EXPECT_EQ(c.list(), (std::vector<wire::GuideSummary>{}));

  auto created = c.put(id_of(kA), buffer(archive(kA)), std::nullopt);
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ(created->title, "Send the report");
  EXPECT_EQ(created->steps, 2u);
  EXPECT_EQ(c.put(id_of(kA), buffer(archive(kA, "again")), std::nullopt), std::unexpected(Error{Error::Changed{}}))
      << "create-only, and it is there";

  auto got = c.get(id_of(kA));
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->etag, created->etag) << "the tag is the SHA-256 of the bytes";
  EXPECT_EQ(got->bytes, archive(kA));

  auto replaced = c.put(id_of(kA), buffer(archive(kA, "Second")), created->etag);
  ASSERT_TRUE(replaced) << replaced.error();
  EXPECT_NE(replaced->etag, created->etag);
  EXPECT_EQ(c.put(id_of(kA), buffer(archive(kA, "Third")), created->etag), std::unexpected(Error{Error::Changed{}}))
      << "an old tag";

  auto listed = c.list();
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().title, "Second");

  EXPECT_EQ(c.remove(id_of(kA), created->etag), std::unexpected(Error{Error::Changed{}}));
  EXPECT_TRUE(c.remove(id_of(kA), replaced->etag));
  EXPECT_EQ(c.remove(id_of(kA), replaced->etag), std::unexpected(Error{Error::NotFound{}}));
  EXPECT_EQ(c.get(id_of(kA)), std::unexpected(Error{Error::NotFound{}}));
}

TEST_F(TestLibrary, AnotherDevicesEditJustBeforeARequestIsA412) {
  const Client c = client();
  auto created = c.put(id_of(kB), buffer(archive(kB)), std::nullopt);
  ASSERT_TRUE(created);
  library.before("PUT", wire::guide_path(id_of(kB)), [](LibraryServer& s) { s.put_guide(archive(kB, "Theirs")); });
  EXPECT_EQ(c.put(id_of(kB), buffer(archive(kB, "Ours")), created->etag), std::unexpected(Error{Error::Changed{}}));
  ASSERT_EQ(library.guides().size(), 1u);
  EXPECT_EQ(library.guides().front().title, "Theirs");

  library.remove_guide(id_of(kB));
  EXPECT_EQ(c.list(), (std::vector<wire::GuideSummary>{}));
}

TEST_F(TestLibrary, ChecksTheBearerToken) {
  const Client c = client();
  ASSERT_TRUE(c.list());
  library.revoke(device);
  EXPECT_EQ(c.list(), std::unexpected(Error{Error::NotPaired{}}));
  const auto log = library.log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].device, "Desk");
  EXPECT_EQ(log[1].device, std::nullopt);
  EXPECT_EQ(log[1].method, "GET");
  EXPECT_EQ(log[1].path, "/v1/guides");
}

TEST_F(TestLibrary, FaultsReachTheClientAsItsFailures) {
  struct Case {
    std::string meaning;
    std::function<void()> arm;
    std::function<std::expected<void, Error>(const Client&)> request;
    Error failure;
  };
  const std::string path = wire::guide_path(id_of(kA));
  const auto put = [&](const Client& c) -> std::expected<void, Error> {
    auto r = c.put(id_of(kA), buffer(archive(kA)), std::nullopt);
    if (!r) return std::unexpected(r.error());
    return {};
  };
  const auto list = [](const Client& c) -> std::expected<void, Error> {
    auto r = c.list();
    if (!r) return std::unexpected(r.error());
    return {};
  };
  const std::vector<Case> cases = {
      {"dropped before the head", [&] { library.drop("GET", "/v1/guides"); }, list, Error{Error::Unreachable{}}},
      {"dropped after 10 body bytes", [&] { library.drop("PUT", path, 1, 10); }, put, Error{Error::Unreachable{}}},
      {"stalled", [&] { library.stall("GET", "/v1/guides"); }, list, Error{Error::Unreachable{}}},
      {"stalled after 20 answer bytes", [&] { library.stall("GET", "/v1/guides", 1, 20); }, list,
       Error{Error::Unreachable{}}},
      {"412 before the upload is read", [&] { library.early("PUT", path, 412); }, put, Error{Error::Changed{}}},
      {"rate-limited", [&] { library.answer("PUT", path, 429, wire::ErrorBody{"rate-limited", "later"}); }, put,
       Error{Error::Refused{"rate-limited"}}},
      {"an answer that is no list", [&] { library.answer("GET", "/v1/guides", 200, std::string("[1]")); }, list,
       Error{Error::Malformed{}}},
  };
  const Client c = client(short_limits());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.meaning);
    k.arm();
    EXPECT_EQ(k.request(c), std::unexpected(k.failure));
    EXPECT_TRUE(list(c)) << "the fault was for one request";
  }
  EXPECT_TRUE(library.guides().empty()) << "no faulted upload was kept";
}

TEST_F(TestLibrary, DripsAndHoldsAnswers) {
  const Client c = client();
  library.drip("GET", "/v1/guides", 1ms);
  EXPECT_EQ(c.list(), (std::vector<wire::GuideSummary>{})) << "slow but moving";

  auto latch = library.hold("GET", "/v1/guides");
  std::expected<std::vector<wire::GuideSummary>, Error> held;
  std::thread waiting([&] { held = c.list(); });
  ASSERT_TRUE(latch->wait_arrived());
  library.put_guide(archive(kA));
  latch->release();
  waiting.join();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->size(), 1u) << "served after the release";
}

TEST_F(TestLibrary, ProvesInvitationsOverItsOwnFingerprintAndPairsOnce) {
  const invitation::Invitation code = library.invite();
  const wire::Bytes32 nonce = *join::random_nonce();
  auto answer = first_contact("/v1/invitations/proof",
                              *wire::written(wire::InvitationProofRequest{wire::hex(code.lookup()), wire::hex(nonce)}));
  ASSERT_TRUE(answer) << answer.error();
  auto proof = wire::read<wire::InvitationProof>(*answer);
  ASSERT_TRUE(proof);
  EXPECT_TRUE(invitation::proofs_match(code.proof(library.fingerprint(), nonce), *wire::bytes_32(proof->proof)));
  const fingerprint::Fingerprint other = *fingerprint::Fingerprint::parse(std::string(64, '0'));
  EXPECT_FALSE(invitation::proofs_match(code.proof(other, nonce), *wire::bytes_32(proof->proof)));

  auto paired = first_contact("/v1/pair", *wire::written(wire::PairRequest{code.text(), "Laptop"}));
  ASSERT_TRUE(paired) << paired.error();
  auto response = wire::read<wire::PairResponse>(*paired);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->serverName, library.name());
  EXPECT_TRUE(token::DeviceToken::make(response->token));
  EXPECT_EQ(library.device_names(), (std::vector<std::string>{"Desk", "Laptop"}));
  EXPECT_EQ(first_contact("/v1/pair", *wire::written(wire::PairRequest{code.text(), "Other"})),
            std::unexpected(Error{Error::Refused{"pairing-code"}}))
      << "used once";
  const invitation::Invitation second = library.invite();
  EXPECT_EQ(first_contact("/v1/pair", *wire::written(wire::PairRequest{second.text(), "Desk"})),
            std::unexpected(Error{Error::Refused{"device-name-taken"}}));
}

TEST_F(TestLibrary, JoinRequestsWaitForTheAdmin) {
  const wire::Bytes32 nonce = *join::random_nonce();
  auto started_text = first_contact("/v1/join", *wire::written(wire::JoinRequest{"Laptop", wire::commitment_of(nonce)}));
  ASSERT_TRUE(started_text) << started_text.error();
  auto started = wire::read<wire::JoinStarted>(*started_text);
  ASSERT_TRUE(started);
  EXPECT_EQ(library.join_requests(), std::vector<std::string>{started->request});
  const std::string wait_path = wire::join_path(started->request);
  const std::string wait = *wire::written(wire::JoinWait{wire::hex(nonce)});

  const wire::Bytes32 wrong = *join::random_nonce();
  EXPECT_EQ(first_contact(wait_path, *wire::written(wire::JoinWait{wire::hex(wrong)})),
            std::unexpected(Error{Error::Refused{"commitment"}}));
  auto waiting = first_contact(wait_path, wait);
  ASSERT_TRUE(waiting);
  EXPECT_TRUE(std::holds_alternative<wire::JoinAnswer::Waiting>(wire::read<wire::JoinAnswer>(*waiting)->state));
  EXPECT_EQ(library.join_code(started->request),
            wire::join_code(library.fingerprint(), nonce, *wire::bytes_32(started->serverNonce)));

  library.approve(started->request);
  auto let_in = first_contact(wait_path, wait);
  ASSERT_TRUE(let_in);
  auto answer = wire::read<wire::JoinAnswer>(*let_in);
  ASSERT_TRUE(answer);
  const auto* in = std::get_if<wire::JoinAnswer::LetIn>(&answer->state);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->deviceName, "Laptop");
  EXPECT_TRUE(token::DeviceToken::make(in->token));

  const wire::Bytes32 again = *join::random_nonce();
  auto denied_text = first_contact("/v1/join", *wire::written(wire::JoinRequest{"Phone", wire::commitment_of(again)}));
  ASSERT_TRUE(denied_text);
  const std::string denied_id = wire::read<wire::JoinStarted>(*denied_text)->request;
  library.deny(denied_id);
  EXPECT_EQ(first_contact(wire::join_path(denied_id), *wire::written(wire::JoinWait{wire::hex(again)})),
            std::unexpected(Error{Error::Refused{"join-denied"}}));
  library.forget(denied_id);
  EXPECT_EQ(first_contact(wire::join_path(denied_id), *wire::written(wire::JoinWait{wire::hex(again)})),
            std::unexpected(Error{Error::NotFound{}}));
}

TEST_F(TestLibrary, MakesInvitationsAndLetsADeviceLeave) {
  const Client c = client();
  auto invited = c.invite();
  ASSERT_TRUE(invited) << invited.error();
  EXPECT_TRUE(c.leave());
  EXPECT_EQ(c.list(), std::unexpected(Error{Error::NotPaired{}}));
  EXPECT_EQ(library.device_names(), std::vector<std::string>{});
}

}  // namespace
}  // namespace library_client
