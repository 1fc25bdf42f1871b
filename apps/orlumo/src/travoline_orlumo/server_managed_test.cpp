// Managed enrolment on a virtual clock, against the test library server.
#include "travoline_orlumo/server_managed.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/testing/scratch.hpp"
#include "travoline_orlumo/testing/joining.hpp"

namespace travoline_orlumo::server {
namespace {

namespace lc = library_client;
using namespace std::chrono_literals;
using Kind = ManagedJoin::Kind;

class Enrolment : public testing::JoiningTest {
 protected:
  std::filesystem::path machine_info;
  std::optional<base::Seam<std::filesystem::path>::Scoped> scoped_name;

  void SetUp() override {
    JoiningTest::SetUp();
    machine_info = dir_ / "machine-info";
    scoped_name.emplace(machine_info_seam().scoped(std::make_shared<std::filesystem::path>(machine_info)));
    name_this_computer("Desk");
  }
  void TearDown() override {
    JoiningTest::TearDown();
    scoped_name.reset();
  }
  void name_this_computer(const std::string& name) {
    base::test_files::plant(machine_info, "PRETTY_HOSTNAME=\"" + name + "\"\n");
  }
  std::optional<Kind> kind() {
    auto s = managed_state();
    if (!s) return std::nullopt;
    return s->kind;
  }
  static bool running() { return MANAGED_RUNNING().load(); }
  bool ended() { return eventually([] { return !running(); }); }
  // The state is `k` and the task pauses.
  bool pausing_at(Kind k) {
    return eventually([&] { return kind() == k && clock->sleepers() >= 1; });
  }
  // The join request the task made last; waits for it.
  std::string last_request() {
    EXPECT_TRUE(eventually([&] { return !library.join_requests().empty(); }));
    const auto r = library.join_requests();
    return r.empty() ? std::string() : r.back();
  }
  std::uint64_t inode() const {
    struct stat st {};
    return ::stat(state_file().c_str(), &st) == 0 ? st.st_ino : 0;
  }
};

TEST_F(Enrolment, WithoutAForcedAddressNothingStarts) {
  join_managed(*app);
  EXPECT_FALSE(running());
  set_managed(*app, ManagedJoin{Kind::failed, {}, {}});
  EXPECT_EQ(call("managed_join"), "null") << "a state, but no address";
  forced->set(forcing());
  EXPECT_EQ(call("managed_join"), R"({"address":")" + library.address().text() + R"(","state":{"kind":"failed"}})");
  set_managed(*app, std::nullopt);
  EXPECT_EQ(call("managed_join"), "null") << "an address, but no state";
  EXPECT_TRUE(library.log().empty());
}

TEST_F(Enrolment, APairingFoundEndsItAndOnlyTheForcedServersIsMarked) {
  const auto other_key = *lc::fingerprint::Fingerprint::parse(std::string(64, '7'));
  struct Case {
    std::string meaning;
    managed::Managed policy;
    std::string paired_address;  // empty: the test server's
    bool managed_before;
    bool managed_after;
    bool written;
  };
  const std::vector<Case> cases = {
      {"the forced server", forcing(), "", false, true, true},
      {"the forced server with its forced key", forcing(true), "", false, true, true},
      {"already marked", forcing(true), "", true, true, false},
      {"the forced address with another key", forcing(true, other_key), "", false, false, false},
      {"another server", forcing(), "10.0.0.2:7443", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    forced->set(c.policy);
    Paired p = pair_here(c.managed_before);
    if (!c.paired_address.empty()) {
      p.address = c.paired_address;
      ASSERT_TRUE(keep(*app, p));
    }
    const std::uint64_t before = inode();
    join_managed(*app);
    ASSERT_TRUE(ended());
    EXPECT_EQ(kind(), std::nullopt);
    EXPECT_EQ(paired(*app)->managed, c.managed_after);
    EXPECT_EQ(inode() != before, c.written);
    EXPECT_EQ(paired(*app)->address, c.paired_address.empty() ? library.address().text() : c.paired_address);
  }
  EXPECT_TRUE(library.log().empty()) << "no request was made";
}

TEST_F(Enrolment, TriesNumberedNamesUpToTheTenthThenStops) {
  struct Case {
    std::string meaning;
    std::string computer;
    int taken;  // names taken on the server: the base, then " (2)" and on
    std::optional<std::string> joined_as;
  };
  const std::vector<Case> cases = {
      {"nine taken: the tenth joins", "Desk", 9, "Desk (10)"},
      {"ten taken", "Desk", 10, std::nullopt},
      {"a name that is no device name", std::string(65, 'x'), 2, "Travoline Orlumo (3)"},
      {"a name cut to make room", std::string(62, 'y'), 1, std::string(60, 'y') + " (2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    lc::testing::LibraryServer server;
    forced->set([&] {
      managed::Managed m;
      m.address = server.address();
      return m;
    }());
    name_this_computer(c.computer);
    const std::string base = lc::wire::is_device_name(c.computer) ? c.computer : "Travoline Orlumo";
    for (int n = 0; n < c.taken; ++n) server.add_device(numbered(base, static_cast<unsigned>(n)));
    if (c.joined_as) {
      // The admin lets in whatever request is made.
      server.at("POST", "/v1/join", lc::testing::LibraryServer::Point::served,
                [](lc::testing::LibraryServer& s) {
                  const auto requests = s.join_requests();
                  if (!requests.empty()) s.approve(requests.back());
                },
                100);
    }
    join_managed(*app);
    ASSERT_TRUE(ended());
    if (c.joined_as) {
      EXPECT_EQ(kind(), std::nullopt);
      ASSERT_TRUE(paired(*app));
      EXPECT_EQ(paired(*app)->device, *c.joined_as);
      EXPECT_TRUE(paired(*app)->managed);
    } else {
      EXPECT_EQ(kind(), Kind::nameTaken);
      EXPECT_FALSE(paired(*app));
    }
    EXPECT_EQ(server.join_requests().size(), c.joined_as ? 1u : 0u) << "a taken name makes no request the server keeps";
    std::size_t joins = 0;
    for (const auto& logged : server.log()) joins += logged.path == "/v1/join";
    EXPECT_EQ(joins, static_cast<std::size_t>(std::min(c.taken + 1, 10)));
    forget_server(*app);
  }
}

TEST_F(Enrolment, AnUnreachableServerIsTriedEvery300SecondsUntilPairedByHand) {
  forced->set(forcing());
  library.drop("POST", "/v1/join", 1000);
  join_managed(*app);
  for (std::size_t n = 1; n <= 3; ++n) {
    ASSERT_TRUE(pausing_at(Kind::unreachable)) << "attempt " << n;
    ASSERT_EQ(library.log().size(), n);
    EXPECT_EQ(call("ask_managed_join_again"), "null") << "a task runs: nothing new starts";
    clock->advance(299s);
    EXPECT_EQ(library.log().size(), n);
    clock->advance(1s);
    ASSERT_TRUE(library.wait_logged(n + 1));
  }
  ASSERT_TRUE(pausing_at(Kind::unreachable));
  pair_here();  // by hand, with the forced server
  clock->advance(300s);
  ASSERT_TRUE(ended());
  EXPECT_EQ(kind(), std::nullopt);
  EXPECT_TRUE(paired(*app)->managed);
  EXPECT_EQ(library.log().size(), 4u);
}

TEST_F(Enrolment, WithACodeABusyServerIsAskedAgainAfter60SecondsWithoutANewProof) {
  forced->set(forcing(false, {}, library.invite()));
  library.answer("POST", "/v1/pair", 429, lc::wire::ErrorBody{"rate-limited", std::nullopt});
  join_managed(*app);
  ASSERT_TRUE(pausing_at(Kind::joining)) << "busy keeps it joining";
  EXPECT_EQ(paths(), (std::vector<std::string>{"POST /v1/invitations/proof", "POST /v1/pair"}));
  clock->advance(60s);
  ASSERT_TRUE(ended());
  EXPECT_EQ(paths(), (std::vector<std::string>{"POST /v1/invitations/proof", "POST /v1/pair", "POST /v1/pair"}));
  EXPECT_EQ(kind(), std::nullopt);
  ASSERT_TRUE(paired(*app));
  EXPECT_TRUE(paired(*app)->managed);
  EXPECT_EQ(paired(*app)->device, "Desk");
  EXPECT_EQ(library.device_names(), std::vector<std::string>{"Desk"});
}

TEST_F(Enrolment, WithACodeAnUnreachableServerProvesAgainNextTime) {
  forced->set(forcing(false, {}, library.invite()));
  library.drop("POST", "/v1/pair");
  join_managed(*app);
  ASSERT_TRUE(pausing_at(Kind::unreachable));
  clock->advance(300s);
  ASSERT_TRUE(ended());
  EXPECT_EQ(paths(), (std::vector<std::string>{"POST /v1/invitations/proof", "POST /v1/pair",
                                               "POST /v1/invitations/proof", "POST /v1/pair"}));
  EXPECT_TRUE(paired(*app)->managed);
}

TEST_F(Enrolment, ABusyServerAskedToJoinIsUnreachable) {
  forced->set(forcing());
  library.answer("POST", "/v1/join", 429, lc::wire::ErrorBody{"rate-limited", std::nullopt});
  join_managed(*app);
  ASSERT_TRUE(pausing_at(Kind::unreachable));
  EXPECT_TRUE(library.join_requests().empty());
  clock->advance(300s);
  ASSERT_TRUE(eventually([&] { return kind() == Kind::waiting; }));
}

TEST_F(Enrolment, ShowsTheWaitingViewThenTheAdminsDecision) {
  forced->set(forcing());
  join_managed(*app);
  const std::string request = last_request();
  ASSERT_TRUE(pausing_at(Kind::waiting)) << "polled once, paced";
  const auto digits = library.join_code(request);
  ASSERT_TRUE(digits);
  EXPECT_EQ(call("managed_join"), R"({"address":")" + library.address().text() +
                                      R"(","state":{"kind":"waiting","serverName":"Test Library","code":")" +
                                      lc::wire::show_join_code(*digits) + R"("}})");
  library.deny(request);
  clock->advance(1s);
  ASSERT_TRUE(ended());
  EXPECT_EQ(kind(), Kind::turnedAway);
  EXPECT_GE(heard("library://server"), 3u) << "joining, waiting, turned away";

  // Asked again, the next run starts afresh.
  EXPECT_EQ(call("ask_managed_join_again"), "null");
  const std::string again = [&] {
    EXPECT_TRUE(eventually([&] { return library.join_requests().size() == 2; }));
    return library.join_requests().back();
  }();
  library.approve(again);
  // Let in at its first wait, or at the next one after its pause.
  ASSERT_TRUE(eventually([&] { return !running() || (kind() == Kind::waiting && clock->sleepers() >= 1); }));
  if (running()) clock->advance(1s);
  ASSERT_TRUE(ended());
  EXPECT_EQ(kind(), std::nullopt);
  EXPECT_EQ(paired(*app)->device, "Desk");
  EXPECT_TRUE(paired(*app)->managed);
}

TEST_F(Enrolment, EndsWithTheKindOfItsFailure) {
  const auto other_key = *lc::fingerprint::Fingerprint::parse(std::string(64, '7'));
  struct Case {
    std::string meaning;
    std::function<managed::Managed()> policy;
    std::function<void()> arm;
    Kind kind;
    std::vector<std::string> paths;
  };
  const std::vector<Case> cases = {
      {"the request forgotten", [&] { return forcing(); },
       [&] {
         library.at("POST", "/v1/join", lc::testing::LibraryServer::Point::served,
                    [](lc::testing::LibraryServer& s) { s.forget(s.join_requests().back()); });
       },
       Kind::ranOut, {"POST /v1/join", "POST /v1/join/"}},
      {"another key when asking", [&] { return forcing(true, other_key); }, [] {}, Kind::failed, {}},
      {"another key with a code", [&] { return forcing(true, other_key, library.invite()); }, [] {}, Kind::failed, {}},
      {"a code the server does not take", [&] { return forcing(false, {}, *lc::invitation::Invitation::parse("ABCD-EFGH-JKMN")); },
       [] {}, Kind::failed, {"POST /v1/invitations/proof"}},
      {"the keychain refuses", [&] { return forcing(false, {}, library.invite()); }, [&] { keys->fail({.set = true}); },
       Kind::failed, {"POST /v1/invitations/proof", "POST /v1/pair"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    const std::size_t before = library.log().size();
    forced->set(c.policy());
    c.arm();
    join_managed(*app);
    ASSERT_TRUE(ended());
    EXPECT_EQ(kind(), c.kind);
    EXPECT_FALSE(paired(*app));
    const auto all = paths();
    const std::vector<std::string> made(all.begin() + static_cast<long>(before), all.end());
    ASSERT_EQ(made.size(), c.paths.size());
    for (std::size_t i = 0; i < made.size(); ++i) EXPECT_TRUE(made[i].starts_with(c.paths[i])) << made[i];
    keys->fail({});
  }
}

TEST_F(Enrolment, JoinAgainOnlyForAManagedPairingTheServerNoLongerTakes) {
  struct Case {
    std::string meaning;
    Reach reach;
    bool managed;
    bool forgotten;
  };
  const std::vector<Case> cases = {
      {"in step", Reach::inStep, true, false},
      {"unreachable", Reach::unreachable, true, false},
      {"unpaired but not managed", Reach::unpaired, false, false},
      {"unpaired and managed", Reach::unpaired, true, true},
      {"not the server and managed", Reach::notTheServer, true, true},
  };
  forced->set(forcing());
  library.drop("POST", "/v1/join", 1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    reset_managed_for_tests();
    pair_here(c.managed);
    set_reach(c.reach);
    EXPECT_EQ(call("rejoin_managed_server"), "null");
    EXPECT_EQ(paired(*app).has_value(), !c.forgotten);
    if (c.forgotten) {
      EXPECT_TRUE(pausing_at(Kind::unreachable)) << "enrolling again";
    } else {
      EXPECT_FALSE(running());
    }
  }
}

}  // namespace
}  // namespace travoline_orlumo::server
