// Inviting a device, leaving the server and the join links the Settings page takes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "recorder_core/host.hpp"
#include "recorder_core/settings.hpp"
#include "travoline_orlumo/main.hpp"
#include "travoline_orlumo/server_join.hpp"
#include "travoline_orlumo/testing/joining.hpp"

namespace travoline_orlumo::server {
namespace {

namespace lc = library_client;
using namespace std::chrono_literals;
using Json = shell::Json;

class Invite : public testing::JoiningTest {};

TEST_F(Invite, WithoutAUsablePairingIsNotPairedAndAsksNothing) {
  EXPECT_EQ(call("invite_server"), "!\"notPaired\"");
  Paired p = pair_here();
  p.address = "https://";
  ASSERT_TRUE(keep(*app, p));
  EXPECT_EQ(call("invite_server"), "!\"notPaired\"") << "a stored address that does not parse";
  pair_here();
  ASSERT_TRUE(keys->remove("library-server"));
  EXPECT_EQ(call("invite_server"), "!\"notPaired\"") << "no token";
  EXPECT_TRUE(library.log().empty());
}

TEST_F(Invite, AnswersTheCodeInItsDisplayFormAndTheLinkWithIt) {
  pair_here();
  library.answer("POST", "/v1/invitations", 201, std::string(R"({"code":" abcd efgh jkmn ","expiresIn":86400})"));
  const Json view = Json::parse(call("invite_server"));
  const std::string address = library.address().text();
  EXPECT_EQ(view.dump(), Json::parse(R"({"code":"ABCD-EFGH-JKMN","link":")" +
                                     lc::link::join_link(library.address(), lc::invitation::Invitation::parse("ABCDEFGHJKMN")) +
                                     R"(","server":"Shelf","address":")" + address + R"(","hours":24})")
                             .dump());
  EXPECT_NE(view["link"].get<std::string>().find("code=ABCD-EFGH-JKMN"), std::string::npos) << view["link"];
  EXPECT_EQ(Json::parse(call("invite_server"))["code"].get<std::string>().size(), 14u) << "the server's own code";
}

TEST_F(Invite, MapsTheServersAnswer) {
  pair_here();
  struct Case {
    std::string meaning;
    std::function<void()> arm;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"a revoked token (401)", [&] { library.answer("POST", "/v1/invitations", 401, std::string()); }, "unpaired"},
      {"dropped", [&] { library.drop("POST", "/v1/invitations"); }, "unreachable"},
      {"a code that is no code",
       [&] { library.answer("POST", "/v1/invitations", 201, std::string(R"({"code":"short","expiresIn":1})")); },
       "failed"},
      {"a refusal", [&] { library.answer("POST", "/v1/invitations", 429, lc::wire::ErrorBody{"rate-limited", {}}); },
       "failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    c.arm();
    EXPECT_EQ(call("invite_server"), "!\"" + c.refusal + "\"");
  }
}

class Leave : public testing::JoiningTest {};

TEST_F(Leave, TellsTheServerAndForgetsTheServerHere) {
  pair_here();
  std::filesystem::create_directories(working_copy() / std::string(32, 'a'));
  EXPECT_EQ(call("unpair_server"), "null");
  EXPECT_EQ(paths(), std::vector<std::string>{"DELETE /v1/device"});
  EXPECT_EQ(library.device_names(), std::vector<std::string>{});
  EXPECT_FALSE(std::filesystem::exists(state_file()));
  EXPECT_FALSE(std::filesystem::exists(working_copy()));
  EXPECT_TRUE(keys->entries().empty());
  EXPECT_EQ(heard("library://server"), 1u);
  EXPECT_EQ(heard("library://changed"), 1u);
}

TEST_F(Leave, AStalledServerIsLeftAfter5Seconds) {
  pair_here();
  // A client that would wait far longer than the 5 s.
  auto patient = short_limits();
  patient.waiting_limit = std::chrono::seconds(120);
  auto scoped = client_options_seam().scoped(std::make_shared<lc::client::Options>(patient));
  library.stall("DELETE", "/v1/device");
  auto left = std::async(std::launch::async, [this] { unpair_server(*app); });
  ASSERT_TRUE(library.wait_logged(1));
  ASSERT_TRUE(eventually([&] { return clock->sleepers() >= 1; }));
  clock->advance(4s);
  EXPECT_TRUE(std::filesystem::exists(state_file())) << "still telling the server";
  clock->advance(1s);
  left.get();
  EXPECT_FALSE(std::filesystem::exists(state_file()));
  EXPECT_TRUE(keys->entries().empty());
}

TEST_F(Leave, UnpairedItStillClearsAndTells) {
  keys->plant("library-server", std::string(64, 'a'));
  std::filesystem::create_directories(working_copy());
  EXPECT_EQ(call("unpair_server"), "null");
  EXPECT_TRUE(keys->entries().empty()) << "a stale token goes";
  EXPECT_FALSE(std::filesystem::exists(working_copy()));
  EXPECT_EQ(heard("library://server"), 1u);
  EXPECT_EQ(heard("library://changed"), 1u);
  EXPECT_TRUE(library.log().empty());
}

TEST_F(Leave, AManagedPairingStaysWhileThePolicyNamesAServer) {
  struct Case {
    std::string meaning;
    bool managed;
    bool policy;
    bool stays;
  };
  const std::vector<Case> cases = {
      {"managed, and the policy names a server", true, true, true},
      {"managed, but no policy now", true, false, false},
      {"not managed", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    pair_here(c.managed);
    forced->set(c.policy ? forcing() : managed::Managed{});
    const std::size_t before = library.log().size();
    EXPECT_EQ(call("unpair_server"), "null");
    EXPECT_EQ(std::filesystem::exists(state_file()), c.stays);
    EXPECT_EQ(keys->entries().empty(), !c.stays);
    EXPECT_EQ(library.log().size(), before + (c.stays ? 0 : 1));
  }
}

class JoinLinks : public testing::JoiningTest {
 protected:
  // The application's host, so Settings has its "library" section.
  std::optional<base::Seam<const recorder_core::host::Host>::Scoped> scoped_host;

  void SetUp() override {
    JoiningTest::SetUp();
    scoped_host.emplace(recorder_core::host::host_seam().scoped(
        std::make_shared<const recorder_core::host::Host>(travoline_orlumo::host())));
    recorder_core::settings::sections::reset_for_tests();
  }
  void TearDown() override {
    (void)recorder_core::settings::take_settings_section();
    scoped_host.reset();
    recorder_core::settings::sections::reset_for_tests();
    JoiningTest::TearDown();
  }
  static lc::link::JoinLink link(const std::string& text) { return *lc::link::JoinLink::parse(text); }
};

TEST_F(JoinLinks, TheLastLinkIsHandedOverOnceAndOnlySettingsHearsOfIt) {
  open_join_link(*app, link("travoline-orlumo://join?address=first.local"));
  open_join_link(*app, link("travoline-orlumo://join?address=nas.local%3A8443&code=abcd-efgh-jkmn"));
  ASSERT_TRUE(eventually([&] { return heard("settings://join-link") == 2; }));
  EXPECT_EQ(heard("settings://join-link", "library"), 0u);
  auto section = recorder_core::settings::take_settings_section();
  ASSERT_TRUE(section);
  EXPECT_EQ(section->name(), "library");
  EXPECT_EQ(call("opened_join_link"), R"({"address":"nas.local:8443","code":"ABCD-EFGH-JKMN"})");
  EXPECT_EQ(call("opened_join_link"), "null");

  open_join_link(*app, link("travoline-orlumo://join?address=nas.local"));
  EXPECT_EQ(call("opened_join_link"), R"({"address":"nas.local:7443","code":null})");
}

}  // namespace
}  // namespace travoline_orlumo::server
