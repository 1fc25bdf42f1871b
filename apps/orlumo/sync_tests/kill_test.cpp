// The real program, headless and paired to a test library server with its token in a keyring of
// the test's own, killed with SIGKILL at points of a sync the server holds: what it leaves on
// disk always reads, and a restarted program converges without losing a step.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/files.hpp"
#include "keyring.hpp"
#include "library_client/testing/library_server.hpp"
#include "travoline_orlumo/keychain.hpp"
#include "travoline_orlumo/server.hpp"
#include "travoline_orlumo/testing/sync.hpp"
#include "webdriver.hpp"

namespace {

namespace fs = std::filesystem;
namespace lc = library_client;
namespace server = travoline_orlumo::server;
namespace sync_testing = travoline_orlumo::testing::sync;
using LibraryServer = lc::testing::LibraryServer;
using Point = LibraryServer::Point;
using sync_testing::Sketch;
using travoline_orlumo::keychain::testing::Keyring;
using travoline_orlumo::keychain::testing::TempFolder;

const std::string G1(32, '1'), G2(32, '2'), G3(32, '3'), G4(32, '4'), G5(32, '5');
std::string path_of(const std::string& id) { return "/v1/guides/" + id; }

Sketch sketch(std::vector<std::string> titles, int shade = 1) {
  Sketch s{"Orders", {}};
  for (std::size_t i = 0; i < titles.size(); ++i)
    s.steps.push_back({"u" + std::to_string(i), titles[i], shade + int(i), ""});
  return s;
}
std::vector<std::string> titles_of(const Sketch& s) {
  std::vector<std::string> out;
  for (const auto& st : s.steps) out.push_back(st.title);
  return out;
}

// Each guide's versions before the sync and after it.
struct Versions {
  std::vector<std::string> before, after;
};

class World {
 public:
  explicit World(const fs::path& home) : data_(home / "data" / "com.travoline.orlumo") {
    fs::remove_all(data_);
    fs::create_directories(copy_root());
    copy_.emplace(library, copy_root(), "Desk");
    other_ = home / "other";
    fs::remove_all(other_);
    // Agreed on both sides: G1, G2 and G3.
    for (const std::string& id : {G1, G2, G3}) EXPECT_TRUE(sync_testing::save(copy_root(), id, sketch({"Open", "Pick", "Send"})));
    EXPECT_EQ(copy_->sync(), server::Passed(false));
    // Then: G1 and G5 changed here, G2 and G4 there, G3 on both sides.
    EXPECT_TRUE(copy_->edit(G1, sketch({"Open", "Pick", "Send", "Here"})));
    EXPECT_TRUE(copy_->edit(G5, sketch({"New here"})));
    library.put_guide(sync_testing::archive(other_, G2, sketch({"Open", "There", "Send"})));
    library.put_guide(sync_testing::archive(other_, G4, sketch({"New there"})));
    EXPECT_TRUE(copy_->edit(G3, sketch({"Open here", "Pick", "Send"})));
    library.put_guide(sync_testing::archive(other_, G3, sketch({"Open", "Pick", "Send there"})));
    versions_[G1] = {{"Open", "Pick", "Send", "Here"}, {"Open", "Pick", "Send", "Here"}};
    versions_[G2] = {{"Open", "Pick", "Send"}, {"Open", "There", "Send"}};
    versions_[G3] = {{"Open here", "Pick", "Send"}, {"Open here", "Pick", "Send there"}};
    versions_[G4] = {{}, {"New there"}};
    versions_[G5] = {{"New here"}, {"New here"}};

    server::Paired paired;
    paired.address = library.address().text();
    paired.fingerprint = library.fingerprint().display();
    paired.device = "Desk";
    paired.server = "Test Library";
    paired.guides = copy_->guides;
    EXPECT_TRUE(base::files::write_whole(data_ / "library-server.json", server::written(paired), {.mode = 0600}));
    token_ = library.add_device("Desk");
    EXPECT_TRUE(travoline_orlumo::keychain::Keychain("com.travoline.orlumo").set("library-server", token_));
  }

  fs::path copy_root() const { return data_ / "server-library.noindex"; }

  // Every working-copy folder reads as a guide with every frame it names, its version before
  // or after; library-server.json reads.
  void check_left() const {
    auto text = base::files::read_whole(data_ / "library-server.json");
    ASSERT_TRUE(text);
    EXPECT_TRUE(server::read_paired(*text));
    for (const std::string& id : recorder_core::session::store::guide_folders(copy_root())) {
      auto s = sync_testing::read(copy_root(), id);
      ASSERT_TRUE(s) << id << " does not read as a guide";
      for (const auto& st : s->steps) EXPECT_GE(st.shade, 0) << id << ": a frame is missing";
      auto v = versions_.find(id);
      if (v == versions_.end()) continue;  // a copy of changes
      const auto titles = titles_of(*s);
      EXPECT_TRUE(titles == v->second.before || titles == v->second.after) << id << ": " << *s;
    }
  }

  // Converged: every guide here at its version after the sync and on the server alike, the
  // records at the server's tags, and no copy of changes.
  bool converged() const {
    const auto ids = recorder_core::session::store::guide_folders(copy_root());
    if (ids.size() != versions_.size()) return false;
    auto text = base::files::read_whole(data_ / "library-server.json");
    if (!text) return false;
    auto paired = server::read_paired(*text);
    if (!paired) return false;
    std::map<std::string, std::string> tags;
    for (const auto& g : library.guides()) tags[g.id.text()] = g.etag.text();
    for (const auto& [id, v] : versions_) {
      auto s = sync_testing::read(copy_root(), id);
      if (!s || titles_of(*s) != v.after) return false;
      auto r = paired->guides.find(id);
      if (r == paired->guides.end() || !tags.contains(id) || r->second.etag != tags.at(id)) return false;
      if (r->second.savedAt != recorder_core::session::store::guide_saved_at(copy_root(), id)) return false;
    }
    return true;
  }

  LibraryServer library;

 private:
  fs::path data_, other_;
  std::optional<sync_testing::Copy> copy_;
  std::map<std::string, Versions> versions_;
  std::string token_;
};

std::expected<shell::testing::Child, std::string> start_program() {
  return shell::testing::Child::spawn({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", ORLUMO_BINARY});
}

template <class Test>
bool within(std::chrono::seconds at_most, Test test) {
  const auto until = std::chrono::steady_clock::now() + at_most;
  while (!test()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

class SyncKill : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new TempFolder("orlumo-sync-kill");
    for (const std::string& setting : travoline_orlumo::keychain::testing::private_folders(root_->path)) {
      const auto eq = setting.find('=');
      setenv(setting.substr(0, eq).c_str(), setting.substr(eq + 1).c_str(), 1);
    }
    auto keyring = Keyring::start(root_->path);
    if (keyring) keyring_ = new Keyring(std::move(*keyring));
    else why_ = keyring.error();
  }
  static void TearDownTestSuite() {
    delete keyring_;
    keyring_ = nullptr;
    delete root_;
    root_ = nullptr;
  }
  void SetUp() override {
    if (!keyring_) GTEST_SKIP() << "gnome-keyring cannot start here: " << why_;
  }

  // Armed at one point of the sync, the program killed there, what it left checked, then a
  // restarted program run until all is in step.
  void killed(const std::function<void(LibraryServer&, const std::function<void()>&)>& arm) {
    World world(root_->path);
    std::atomic<pid_t> pid{-1};
    std::atomic<bool> killed{false};
    const auto kill_now = [&] {
      const pid_t p = pid.load();
      if (p > 0 && !killed.exchange(true)) ::kill(p, SIGKILL);
    };
    arm(world.library, kill_now);
    {
      auto program = start_program();
      ASSERT_TRUE(program) << program.error();
      pid = program->pid();
      const bool reached = within(std::chrono::seconds(90), [&] { return killed.load(); });
      if (!reached) program->signal(SIGKILL);
      EXPECT_EQ(program->wait(), 128 + SIGKILL);
      ASSERT_TRUE(reached) << "the point was never reached";
    }
    world.check_left();
    auto again = start_program();
    ASSERT_TRUE(again) << again.error();
    EXPECT_TRUE(within(std::chrono::seconds(90), [&] { return world.converged(); })) << "never in step";
    // Ended as the kills end it: what it leaves must read whatever the moment.
    again->signal(SIGKILL);
    again->wait();
    world.check_left();
  }

  static TempFolder* root_;
  static Keyring* keyring_;
  static std::string why_;
};
TempFolder* SyncKill::root_ = nullptr;
Keyring* SyncKill::keyring_ = nullptr;
std::string SyncKill::why_;

TEST_F(SyncKill, AtEveryPointTheServerHolds) {
  struct Case {
    std::string meaning;
    std::string method, path;
    Point point;
  };
  const std::vector<Case> cases = {
      {"mid-list", "GET", "/v1/guides", Point::half_sent},
      {"mid-download", "GET", path_of(G2), Point::half_sent},
      {"just after a fetch's last byte", "GET", path_of(G2), Point::sent},
      {"just after a merge's download", "GET", path_of(G3), Point::sent},
      {"mid-upload", "PUT", path_of(G1), Point::arrived},
      {"an upload stored, its answer not sent", "PUT", path_of(G1), Point::served},
      {"a merged upload stored, its answer not sent", "PUT", path_of(G3), Point::served},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    killed([&](LibraryServer& library, const std::function<void()>& kill_now) {
      library.at(c.method, c.path, c.point, [kill_now](LibraryServer&) { kill_now(); });
    });
    if (HasFatalFailure()) return;
  }
}

TEST_F(SyncKill, AtRandomInstantsOverADrippingServer) {
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < 3; ++round) {
    const auto after = std::chrono::milliseconds(random() % 1500);
    SCOPED_TRACE("killed " + std::to_string(after.count()) + " ms after the list came");
    killed([&](LibraryServer& library, const std::function<void()>& kill_now) {
      for (const std::string& id : {G2, G3, G4}) library.drip("GET", path_of(id), std::chrono::milliseconds(0));
      library.at("GET", "/v1/guides", Point::sent, [after, kill_now](LibraryServer&) {
        std::thread([after, kill_now] {
          std::this_thread::sleep_for(after);
          kill_now();
        }).detach();
      });
    });
    if (HasFatalFailure()) return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  shell::testing::in_own_session(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
