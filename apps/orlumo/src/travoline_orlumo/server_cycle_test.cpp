#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/certificates.hpp"
#include "library_client/testing/library_server.hpp"
#include "library_client/testing/tls_server.hpp"
#include "travoline_orlumo/libraries.hpp"
#include "travoline_orlumo/testing/managed.hpp"
#include "travoline_orlumo/server.hpp"
#include "travoline_orlumo/testing/server.hpp"
#include "travoline_orlumo/testing/sync.hpp"

namespace travoline_orlumo::server {
namespace {

namespace lc = library_client;
using testing::sync::Sketch;

const std::string H1(32, '4'), H2(32, '5'), H3(32, '6');
const Sketch kGuide{"Orders", {{"u0", "Open", 1}, {"u1", "Send", 2}}};

using testing::Forced;

class SyncCycle : public testing::PairedTest {
 protected:
  lc::testing::LibraryServer library;
  std::string device_token = library.add_device("Desk");
  std::filesystem::path other;

  void SetUp() override {
    PairedTest::SetUp();
    other = dir_ / "other";
    keys->plant("library-server", device_token);
    Paired p = stored(library.address().text());
    p.fingerprint = library.fingerprint().display();
    ASSERT_TRUE(keep(*app, p));
  }
  void theirs(const std::string& id, const Sketch& s = kGuide) {
    library.put_guide(testing::sync::archive(other, id, s));
  }
  Paired on_disk() const {
    auto p = paired(*app);
    EXPECT_TRUE(p);
    return p.value_or(Paired{});
  }
  std::size_t requests() const { return library.log().size(); }
};

TEST_F(SyncCycle, FetchesTheServersGuidesAndWritesTheirRecordsThenWritesNothingWhenInStep) {
  theirs(H1);
  theirs(H2);
  run_once(*app);
  EXPECT_EQ(reach(), Reach::inStep);
  EXPECT_EQ(on_disk().guides.size(), 2u);
  EXPECT_EQ(heard("library://changed", "library"), 1u);
  EXPECT_TRUE(testing::sync::read(working_copy(), H1));

  // The next cycle finds everything in step: no file is written.
  auto stamps = [&] {
    std::map<std::string, std::pair<long, long>> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(data)) {
      struct stat st {};
      ::lstat(e.path().c_str(), &st);
      out[e.path().string()] = {st.st_ino, st.st_mtim.tv_nsec + st.st_mtim.tv_sec * 1'000'000'000L};
    }
    return out;
  };
  const auto before = stamps();
  const std::size_t changed = heard("library://changed", "library");
  run_once(*app);
  EXPECT_EQ(stamps(), before);
  EXPECT_EQ(heard("library://changed", "library"), changed);
  EXPECT_EQ(reach(), Reach::inStep);
}

TEST_F(SyncCycle, ARefusedTokenIsUnpairedAndTheCyclesAfterItAskNothing) {
  library.revoke(device_token);
  run_once(*app);
  EXPECT_EQ(reach(), Reach::unpaired);
  EXPECT_EQ(heard("library://changed", "library"), 1u);
  EXPECT_EQ(heard("library://server"), 1u);
  const std::size_t asked = requests();
  run_once(*app);
  run_once(*app);
  EXPECT_EQ(requests(), asked);
  EXPECT_EQ(heard("library://server"), 1u) << "a cycle without a root tells nothing";
}

TEST_F(SyncCycle, TwoFetchedThenADropKeepTheirRecordsAndTellNoLibraryChange) {
  theirs(H1);
  theirs(H2);
  theirs(H3);
  library.drop("GET", "/v1/guides/" + H3);
  run_once(*app);
  EXPECT_EQ(reach(), Reach::unreachable);
  const Paired p = on_disk();
  EXPECT_TRUE(p.guides.contains(H1));
  EXPECT_TRUE(p.guides.contains(H2));
  EXPECT_FALSE(p.guides.contains(H3));
  EXPECT_EQ(heard("library://changed", "library"), 0u);
  EXPECT_EQ(heard("library://server"), 1u);
}

TEST_F(SyncCycle, ANewCertificateTheSystemTrustsSwitchesAPinnedPairingUnlessItsFingerprintIsForced) {
  struct Case {
    std::string meaning;
    bool managed;
    bool forced;
    Reach reach;
    KeptTrust trust;
  };
  const std::vector<Case> cases = {
      {"paired by hand: system trust, the new fingerprint", false, false, Reach::inStep, KeptTrust::system},
      {"managed without a forced fingerprint: the same", true, false, Reach::inStep, KeptTrust::system},
      {"managed with a forced fingerprint: stays pinned, not the server", true, true, Reach::notTheServer,
       KeptTrust::pinned},
  };
  const base::testing::Identity authority = base::testing::authority();
  auto roots = lc::tls::roots_seam().scoped(std::make_shared<lc::testing::TestRoots>(authority));
  const std::string pinned = library.fingerprint().display();
  library.use(base::testing::signed_by(authority));
  const std::string shown = library.fingerprint().display();
  theirs(H1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    Paired p = stored(library.address().text());
    p.fingerprint = pinned;
    p.managed = c.managed;
    ASSERT_TRUE(keep(*app, p));
    std::filesystem::remove_all(working_copy());
    managed::Managed m;
    if (c.forced) m.fingerprint = lc::fingerprint::Fingerprint::parse(pinned);
    auto forced = managed::source_seam().scoped(std::make_shared<Forced>(m));
    run_once(*app);
    EXPECT_EQ(reach(), c.reach);
    const Paired after = on_disk();
    EXPECT_EQ(after.trust, c.trust);
    EXPECT_EQ(after.fingerprint, c.trust == KeptTrust::system ? shown : pinned);
    EXPECT_EQ(after.guides.contains(H1), c.trust == KeptTrust::system) << "the second pass ran in that cycle";
  }
}

// A cycle held at its first download while something else changes the pairing.
class HeldCycle : public SyncCycle {
 protected:
  void held_while(const std::function<void()>& meanwhile) {
    theirs(H1);
    theirs(H2);
    auto latch = library.hold("GET", "/v1/guides/" + H1);
    std::thread cycle([&] { run_once(*app); });
    ASSERT_TRUE(latch->wait_arrived());
    meanwhile();
    latch->release();
    cycle.join();
  }
};

TEST_F(HeldCycle, AForgottenPairingStaysForgotten) {
  set_reach(Reach::unknown);
  held_while([&] { forget_server(*app); });
  EXPECT_FALSE(paired(*app));
  EXPECT_FALSE(std::filesystem::exists(working_copy()));
  EXPECT_EQ(reach(), Reach::unknown);
}

TEST_F(HeldCycle, ANewPairingIsKeptAndNeverSeesTheOldCyclesRequests) {
  const std::string new_token = library.add_device("Laptop");
  held_while([&] {
    auto made = outcome(new_token, "Laptop");
    made.address = library.address();
    made.fingerprint = library.fingerprint();
    ASSERT_TRUE(keep_paired(*app, made, "Laptop", false));
  });
  const Paired p = on_disk();
  EXPECT_EQ(p.device, "Laptop");
  EXPECT_TRUE(p.guides.empty()) << "the old cycle wrote no record into the new pairing";
  EXPECT_FALSE(testing::sync::read(working_copy(), H1)) << "nor a guide into its working copy";
  EXPECT_EQ(reach(), Reach::unknown);
  for (const auto& logged : library.log()) EXPECT_NE(logged.device, "Laptop") << logged.method << " " << logged.path;
}

TEST_F(HeldCycle, AGuideMarkedDeletedMeanwhileStaysMarked) {
  Paired p = on_disk();
  p.guides[H3] = InStep{std::string(64, 'b'), 7, false, false};
  ASSERT_TRUE(keep(*app, p));
  held_while([&] { deleted(*app, H3); });
  const Paired after = on_disk();
  ASSERT_TRUE(after.guides.contains(H3));
  EXPECT_TRUE(after.guides.at(H3).deleted);
  EXPECT_TRUE(after.guides.contains(H1));
  EXPECT_TRUE(after.guides.contains(H2));
}

}  // namespace
}  // namespace travoline_orlumo::server
