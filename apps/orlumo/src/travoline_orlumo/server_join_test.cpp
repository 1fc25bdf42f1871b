// Pairing by invitation through "join_by_invitation", against the test library server.
#include "travoline_orlumo/server_join.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/certificates.hpp"
#include "base/testing/https_server.hpp"
#include "base/testing/loopback.hpp"
#include "travoline_orlumo/testing/joining.hpp"

namespace travoline_orlumo::server {
namespace {

namespace lc = library_client;
using Json = shell::Json;
using lc::testing::LibraryServer;

// Takes each connection and closes it at once, before any handshake.
class Closer {
 public:
  Closer() {
    listener_ = base::testing::detail::loopback_listener(port_);
    if (pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("no stop pipe");
    thread_ = std::thread([this] {
      while (true) {
        const int fd = base::testing::detail::accept_next(listener_, stop_[0]);
        if (fd < 0) return;
        close(fd);
      }
    });
  }
  ~Closer() {
    (void)!write(stop_[1], "x", 1);
    thread_.join();
    close(listener_);
    close(stop_[0]);
    close(stop_[1]);
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::thread thread_;
};

class JoinByInvitation : public testing::JoiningTest {
 protected:
  std::string join(const std::string& address, const std::string& code, const std::string& device = "Laptop") {
    return call_with("join_by_invitation", Json{{"address", address}, {"code", code}, {"device", device}});
  }
  std::string join(const std::string& code) { return join(library.address().text(), code); }
  // Nothing of a pairing was kept.
  void nothing_kept() {
    EXPECT_FALSE(std::filesystem::exists(state_file()));
    EXPECT_TRUE(keys->entries().empty());
  }
};

TEST_F(JoinByInvitation, ChecksItsArgumentsInTurnBeforeSendingAnything) {
  const std::string code = library.invite().display();
  const std::string here = library.address().text();
  struct Case {
    std::string meaning;
    std::string address, code, device;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"all three bad", "https://", "nope", " ", "badAddress"},
      {"the code and the name bad", here, "ABCD-EFGH", " ", "badCode"},
      {"a blank name", here, code, " \t ", "badName"},
      {"a name of 65 characters", here, code, std::string(65, 'x'), "badName"},
      {"a name with a control character", here, code, "Lap\ntop", "badName"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    EXPECT_EQ(join(c.address, c.code, c.device), "!\"" + c.refusal + "\"");
  }
  EXPECT_TRUE(library.log().empty());
  nothing_kept();
}

TEST_F(JoinByInvitation, ProvesTheInvitationPairsAndKeepsThePairing) {
  const lc::invitation::Invitation code = library.invite();
  const std::string answered = join(library.address().text(), " " + code.display() + " ", "  Laptop  ");
  EXPECT_EQ(answered, R"({"name":"Test Library","address":")" + library.address().text() +
                          R"(","device":"Laptop","reach":"unknown","waiting":[],"keptHere":[],"managed":false})");
  EXPECT_EQ(paths(), (std::vector<std::string>{"POST /v1/invitations/proof", "POST /v1/pair"}));
  EXPECT_EQ(library.device_names(), std::vector<std::string>{"Laptop"}) << "the name went trimmed";
  auto kept = paired(*app);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->fingerprint, library.fingerprint().display());
  EXPECT_EQ(kept->trust, KeptTrust::pinned);
  EXPECT_FALSE(kept->managed);
  auto client = client_of(*kept);
  ASSERT_TRUE(client) << "the token is in the keychain";
  EXPECT_TRUE(client->list());
  EXPECT_EQ(library.log().back().device, "Laptop");
  EXPECT_EQ(heard("library://server"), 1u);
}

TEST_F(JoinByInvitation, AServerThatShowsNoCertificateIsUnreachable) {
  const Closer closer;
  for (const std::string& address :
       {"127.0.0.1:" + std::to_string(base::testing::closed_port()), closer.address()}) {
    SCOPED_TRACE(address);
    EXPECT_EQ(join(address, library.invite().display()), "!\"unreachable\"");
  }
  nothing_kept();
}

TEST_F(JoinByInvitation, TheForcedServersKeyAndAddressDecide) {
  const auto other_key = *lc::fingerprint::Fingerprint::parse(std::string(64, '7'));
  struct Case {
    std::string meaning;
    managed::Managed policy;
    std::string refusal;  // none: paired
    bool managed = false;
    std::vector<std::string> paths;
  };
  managed::Managed elsewhere;
  elsewhere.address = lc::address::Address::parse("10.9.9.9");
  elsewhere.fingerprint = other_key;
  const std::vector<std::string> both = {"POST /v1/invitations/proof", "POST /v1/pair"};
  const std::vector<Case> cases = {
      {"this address with another key", forcing(true, other_key), "notInvited", false, {}},
      {"this address with its key", forcing(true), "", true, both},
      {"this address and no key", forcing(false), "", true, both},
      {"another address", elsewhere, "", false, both},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    forget_server(*app);
    const std::size_t before = library.log().size();
    forced->set(c.policy);
    const std::string answered = join(library.address().text(), library.invite().display(), "Laptop " + c.meaning);
    if (!c.refusal.empty()) {
      EXPECT_EQ(answered, "!\"" + c.refusal + "\"");
    } else {
      ASSERT_EQ(answered.front(), '{') << answered;
      EXPECT_EQ(Json::parse(answered)["managed"], c.managed) << "the view says managed only with the policy's server";
      auto kept = paired(*app);
      ASSERT_TRUE(kept);
      EXPECT_EQ(kept->managed, c.managed);
      EXPECT_EQ(kept->fingerprint, library.fingerprint().display());
    }
    const auto all = paths();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()), c.paths);
  }
}

TEST_F(JoinByInvitation, AWrongProofIsNotInvitedAndNoPairRequestFollows) {
  library.answer("POST", "/v1/invitations/proof", 200, *lc::wire::written(lc::wire::InvitationProof{std::string(64, '0')}));
  EXPECT_EQ(join(library.invite().display()), "!\"notInvited\"");
  EXPECT_EQ(paths(), std::vector<std::string>{"POST /v1/invitations/proof"});
  library.answer("POST", "/v1/invitations/proof", 200, *lc::wire::written(lc::wire::InvitationProof{std::string(62, '0')}));
  EXPECT_EQ(join(library.invite().display()), "!\"failed\"") << "a proof of 31 bytes";
  nothing_kept();
}

TEST_F(JoinByInvitation, MapsWhatTheServerAnswersToRefusals) {
  using E = lc::wire::ErrorBody;
  struct Case {
    std::string meaning;
    std::function<void()> arm;
    std::string refusal;
  };
  const std::string proof = "/v1/invitations/proof";
  const std::string pair = "/v1/pair";
  const auto refuse = [&](const std::string& path, int status, std::string code) {
    return [&, path, status, code] { library.answer("POST", path, status, E{code, std::nullopt}); };
  };
  const std::vector<Case> cases = {
      {"proof: pairing-code", refuse(proof, 403, "pairing-code"), "wrongCode"},
      {"proof: rate-limited", refuse(proof, 429, "rate-limited"), "busy"},
      {"proof: another code", refuse(proof, 400, "bad-request"), "failed"},
      {"proof: device-name is no proof refusal", refuse(proof, 400, "device-name"), "failed"},
      {"proof: a status without a body", [&] { library.answer("POST", proof, 500, std::string()); }, "failed"},
      {"proof: dropped", [&] { library.drop("POST", proof); }, "unreachable"},
      {"pair: device-name", refuse(pair, 400, "device-name"), "badName"},
      {"pair: pairing-code", refuse(pair, 403, "pairing-code"), "wrongCode"},
      {"pair: rate-limited", refuse(pair, 429, "rate-limited"), "busy"},
      {"pair: device-name-taken", refuse(pair, 409, "device-name-taken"), "nameTaken"},
      {"pair: another code", refuse(pair, 400, "bad-request"), "failed"},
      {"pair: a status without a body", [&] { library.answer("POST", pair, 503, std::string()); }, "failed"},
      {"pair: dropped", [&] { library.drop("POST", pair); }, "unreachable"},
      {"pair: another key since the proof",
       [&] {
         // Before the proof's answer is all out, so the pair request meets the new key.
         library.at("POST", proof, LibraryServer::Point::half_sent,
                    [](LibraryServer& s) { s.use(base::testing::self_signed()); });
       },
       "unreachable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    c.arm();
    EXPECT_EQ(join(library.invite().display()), "!\"" + c.refusal + "\"");
    nothing_kept();
  }
}

TEST_F(JoinByInvitation, ABadTokenKeepsNothingAndARefusingKeychainIsTheKeychain) {
  library.answer("POST", "/v1/pair", 201, std::string(R"({"token":"not a token","serverName":"Shelf"})"));
  EXPECT_EQ(join(library.invite().display()), "!\"failed\"");
  nothing_kept();

  keys->fail({.set = true});
  EXPECT_EQ(join(library.invite().display()), "!\"keychain\"");
  EXPECT_FALSE(std::filesystem::exists(state_file()));
  keys->fail({});
  EXPECT_EQ(heard("library://server"), 0u);
}

}  // namespace
}  // namespace travoline_orlumo::server
