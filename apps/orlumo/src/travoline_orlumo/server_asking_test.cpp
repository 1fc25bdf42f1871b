// Asking to join and waiting for the admin, on a virtual clock, against the test library server.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "base/testing/certificates.hpp"
#include "travoline_orlumo/server_join.hpp"
#include "travoline_orlumo/testing/joining.hpp"

namespace travoline_orlumo::server {
namespace {

namespace lc = library_client;
using namespace std::chrono_literals;
using lc::testing::LibraryServer;
using testing::ready;

class AskToJoin : public testing::JoiningTest {
 protected:
  // Asks as "Laptop"; the request's id on the server.
  std::string ask(const std::string& device = "Laptop") {
    auto view = ask_to_join(library.address().text(), device);
    EXPECT_TRUE(view) << (view ? "" : code(view.error()));
    const auto requests = library.join_requests();
    return requests.empty() ? std::string() : requests.back();
  }
  std::future<std::expected<ServerView, JoinRefusal>> wait() {
    return std::async(std::launch::async, [this] { return wait_to_join(*app); });
  }
  std::string wait_path(const std::string& request) const { return lc::wire::join_path(request); }
  bool pending() { return asked()->has_value(); }

  // When each wait request of `request` came, on the test's clock.
  std::shared_ptr<std::vector<base::clock::Instant>> record_polls(const std::string& request) {
    auto polled = std::make_shared<std::vector<base::clock::Instant>>();
    library.observe([this, polled, path = wait_path(request)](const LibraryServer::Logged& logged) {
      if (logged.path == path) polled->push_back(clock->now());
    });
    return polled;
  }
  // The server's log holds `n` requests and the wait pauses after the last: `decide`, then the
  // clock moves by `by`.
  void decide_then_advance(std::size_t n, base::clock::Duration by, const std::function<void()>& decide) {
    ASSERT_TRUE(library.wait_logged(n));
    ASSERT_TRUE(eventually([&] { return clock->sleepers() >= 1; }));
    decide();
    clock->advance(by);
  }
};

TEST_F(AskToJoin, MapsTheServersAnswerToTheJoinRequest) {
  using E = lc::wire::ErrorBody;
  struct Case {
    std::string meaning;
    std::function<void()> arm;
    JoinRefusal refusal;
  };
  const auto refuse = [&](int status, std::string c) {
    return [&, status, c] { library.answer("POST", "/v1/join", status, E{c, std::nullopt}); };
  };
  const std::vector<Case> cases = {
      {"device-name", refuse(400, "device-name"), JoinRefusal::badName},
      {"rate-limited", refuse(429, "rate-limited"), JoinRefusal::busy},
      {"device-name-taken", refuse(409, "device-name-taken"), JoinRefusal::nameTaken},
      {"another code", refuse(403, "join-denied"), JoinRefusal::failed},
      {"a status without a body", [&] { library.answer("POST", "/v1/join", 500, std::string()); }, JoinRefusal::failed},
      {"an answer that is no start", [&] { library.answer("POST", "/v1/join", 202, std::string("{}")); },
       JoinRefusal::failed},
      {"dropped", [&] { library.drop("POST", "/v1/join"); }, JoinRefusal::unreachable},
      {"the address is no address", [] {}, JoinRefusal::badAddress},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    c.arm();
    const std::string address = c.refusal == JoinRefusal::badAddress ? "https://" : library.address().text();
    EXPECT_EQ(ask_to_join(address, "Laptop"), std::unexpected(c.refusal));
    EXPECT_FALSE(pending());
  }
  EXPECT_EQ(ask_to_join(library.address().text(), " "), std::unexpected(JoinRefusal::badName));
  const std::string unreachable = "127.0.0.1:" + std::to_string(base::testing::closed_port());
  EXPECT_EQ(ask_to_join(unreachable, "Laptop"), std::unexpected(JoinRefusal::unreachable));
}

TEST_F(AskToJoin, ShowsTheServersCodeAndIsLetInAfterItsAdminApproves) {
  auto view = ask_to_join(library.address().text(), "  Laptop ");
  ASSERT_TRUE(view);
  EXPECT_EQ(view->serverName, "Test Library");
  ASSERT_EQ(library.join_requests().size(), 1u);
  const std::string request = library.join_requests().front();
  auto waiting = wait();
  // The join request, then one wait: the admin's page knows the nonce now.
  decide_then_advance(2, 1s, [&] {
    const auto digits = library.join_code(request);
    ASSERT_TRUE(digits);
    EXPECT_EQ(view->code, lc::wire::show_join_code(*digits)) << "the code shown is the one the server computes";
    EXPECT_EQ(view->code.size(), 7u);
    library.approve(request);
  });
  const auto done = waiting.get();
  ASSERT_TRUE(done) << code(done.error());
  EXPECT_EQ(done->device, "Laptop");
  EXPECT_EQ(done->name, "Test Library");
  EXPECT_FALSE(pending());
  auto kept = paired(*app);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->fingerprint, library.fingerprint().display());
  EXPECT_TRUE(client_of(*kept)->list()) << "the token is kept";
}

TEST_F(AskToJoin, WaitingIsNotAskedWithNothingPendingAndEndsWhenAskedAgain) {
  EXPECT_EQ(wait_to_join(*app), std::unexpected(JoinRefusal::notAsked));

  struct Case {
    std::string meaning;
    std::function<std::expected<JoinView, JoinRefusal>()> again;
    bool pending_after;
  };
  const std::vector<Case> cases = {
      {"an ask with a bad address", [&] { return ask_to_join("https://", "Laptop"); }, false},
      {"a second ask", [&] { return ask_to_join(library.address().text(), "Laptop"); }, true},
      {"cancel_join", [&]() -> std::expected<JoinView, JoinRefusal> {
         cancel_join();
         return JoinView{};
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    cancel_join();
    ask();
    const std::size_t logged = library.log().size();
    auto waiting = wait();
    // The wait paces its polls a second apart: it sleeps once the first is answered.
    ASSERT_TRUE(library.wait_logged(logged + 1));
    ASSERT_TRUE(eventually([&] { return clock->sleepers() >= 1; }));
    (void)c.again();
    EXPECT_EQ(waiting.get(), std::unexpected(JoinRefusal::notAsked));
    EXPECT_EQ(pending(), c.pending_after);
    if (!c.pending_after) {
      EXPECT_EQ(wait_to_join(*app), std::unexpected(JoinRefusal::notAsked)) << "nor is a wait after it";
    }
  }
}

TEST_F(AskToJoin, WaitingPollsASecondApartAndKeepsOnPast600Seconds) {
  const std::string request = ask();
  const auto polled = record_polls(request);
  auto waiting = wait();
  for (std::size_t n = 2; n <= 4; ++n) after_request(n, 1s);
  after_request(5, 700s);  // past the deadline: "waiting" does not consult it
  decide_then_advance(6, 1s, [&] { library.approve(request); });
  const auto done = waiting.get();
  ASSERT_TRUE(done) << code(done.error());
  library.observe({});
  ASSERT_EQ(polled->size(), 6u);
  for (std::size_t i = 1; i < polled->size(); ++i) EXPECT_GE((*polled)[i] - (*polled)[i - 1], 1s) << "poll " << i;
}

TEST_F(AskToJoin, AnUnreachableServerIsAskedEvery3SecondsUntilTheDeadline) {
  const std::string request = ask();
  const auto polled = record_polls(request);
  library.drop("POST", wait_path(request), 1000);
  const base::clock::Instant asked_at = clock->now();
  auto waiting = wait();
  for (std::size_t n = 2; n <= 4; ++n) after_request(n, 3s);
  after_request(5, 600s);
  EXPECT_EQ(waiting.get(), std::unexpected(JoinRefusal::ranOut));
  EXPECT_FALSE(pending());
  library.observe({});
  ASSERT_EQ(polled->size(), 5u) << "one more after the deadline passed, then none";
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ((*polled)[i] - (*polled)[i - 1], 3s);
  EXPECT_GE(polled->back() - asked_at, 600s);
}

TEST_F(AskToJoin, TheServersDecisionEndsTheWait) {
  struct Case {
    std::string meaning;
    std::function<void(const std::string& request)> decide;
    JoinRefusal refusal;
  };
  const std::vector<Case> cases = {
      {"the request forgotten (404)", [&](const std::string& r) { library.forget(r); }, JoinRefusal::ranOut},
      {"turned away", [&](const std::string& r) { library.deny(r); }, JoinRefusal::turnedAway},
      {"another key since asking", [&](const std::string&) { library.use(base::testing::self_signed()); },
       JoinRefusal::notTheServer},
      {"an answer that is no answer",
       [&](const std::string& r) { library.answer("POST", wait_path(r), 200, std::string("[]")); }, JoinRefusal::failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    const std::string request = ask();
    c.decide(request);
    EXPECT_EQ(wait_to_join(*app), std::unexpected(c.refusal));
    EXPECT_FALSE(pending()) << "nothing pending after a final answer";
    EXPECT_FALSE(std::filesystem::exists(state_file()));
  }
}

TEST_F(AskToJoin, AForcedKeyForThisAddressKeepsTheRequestFromAnotherServer) {
  forced->set(forcing(true, *lc::fingerprint::Fingerprint::parse(std::string(64, '7'))));
  EXPECT_EQ(ask_to_join(library.address().text(), "Laptop"), std::unexpected(JoinRefusal::notTheServer));
  EXPECT_TRUE(library.log().empty()) << "the join request never reached it";
  EXPECT_TRUE(library.join_requests().empty());

  forced->set(forcing(true));
  const std::string request = ask();
  library.approve(request);
  ASSERT_TRUE(wait_to_join(*app));
  EXPECT_TRUE(paired(*app)->managed) << "its address and its key";
}

TEST_F(AskToJoin, ALetInNameThatIsNoDeviceNameLeavesTheAskedOne) {
  const std::string request = ask("Laptop");
  library.answer("POST", wait_path(request), 200,
                 std::string(R"({"state":"letIn","token":")") + std::string(64, 'b') + R"(","deviceName":"Bad\u0001Name"})");
  const auto done = wait_to_join(*app);
  ASSERT_TRUE(done) << code(done.error());
  EXPECT_EQ(done->device, "Laptop");
  EXPECT_EQ(paired(*app)->device, "Laptop");

  keys->fail({.set = true});
  const std::string again = ask("Phone");
  library.approve(again);
  EXPECT_EQ(wait_to_join(*app), std::unexpected(JoinRefusal::keychain));
  EXPECT_FALSE(pending()) << "cleared before the keychain was asked";
  keys->fail({});
}

}  // namespace
}  // namespace travoline_orlumo::server
