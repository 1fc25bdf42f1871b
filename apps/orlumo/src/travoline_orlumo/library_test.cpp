#include "travoline_orlumo/library.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base/testing/scratch.hpp"
#include "pqz/read.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "recorder_core/session/testing/guides.hpp"
#include "shell/dialog.hpp"
#include "shell/opener.hpp"
#include "shell/platform/headless.hpp"
#include "shell/platform/headless_opener.hpp"
#include "travoline_orlumo/libraries.hpp"
#include "travoline_orlumo/pqz_export.hpp"
#include "travoline_orlumo/server.hpp"
#include "travoline_orlumo/testing/app.hpp"
#include "travoline_orlumo/testing/library_places.hpp"
#include "travoline_orlumo/testing/scripted_dialog.hpp"

namespace travoline_orlumo::library {
namespace {

namespace fsys = std::filesystem;
namespace core = recorder_core::session::library;
namespace store = recorder_core::session::store;
using base::test_files::plant;
using base::test_files::slurp;
using libraries::Library;
using libraries::Missing;
using recorder_core::session::testing::file_guide;
using shell::Json;
using shell::platform::Headless;

using testing::registry_exists;
using Places = testing::LibraryPlaces;
using testing::pairing_with;

TEST_F(Places, RootsFollowTheChosenFolderAndThePairing) {
  struct Case {
    std::string meaning;
    std::function<void()> set;
    Library library;
    libraries::Resolution root;
    std::vector<Library> shown;
  };
  const fsys::path chosen = dir_ / "chosen";
  const fsys::path server = data / "server-library.noindex";
  const std::vector<Case> cases = {
      {"own library", [] {}, Library::local, local_root(), {Library::local}},
      {"no folder chosen", [] {}, Library::folder, std::unexpected(Missing::NotThere), {Library::local}},
      {"a chosen folder without its library folder",
       [&] { choose("chosen"); },
       Library::folder,
       chosen / "library.noindex",
       {Library::local, Library::folder}},
      {"the chosen folder renamed away",
       [&] { fsys::rename(chosen, dir_ / "elsewhere"); },
       Library::folder,
       std::unexpected(Missing::Away),
       {Library::local, Library::folder}},
      {"not paired", [] {}, Library::server, std::unexpected(Missing::NotThere), {Library::local, Library::folder}},
      {"paired",
       [&] { ASSERT_TRUE(server::keep(*app, pairing_with("10.0.0.2:4430", "Shelf"))); },
       Library::server,
       server,
       {Library::local, Library::folder, Library::server}},
      {"paired and unreachable",
       [] { server::set_reach(server::Reach::unreachable); },
       Library::server,
       server,
       {Library::local, Library::folder, Library::server}},
      {"the server says unpaired",
       [] { server::set_reach(server::Reach::unpaired); },
       Library::server,
       std::unexpected(Missing::NotThere),
       {Library::local, Library::folder}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    c.set();
    EXPECT_EQ(libraries::root(*app, c.library), c.root);
    EXPECT_EQ(shown_libraries(), c.shown);
  }
  EXPECT_EQ(libraries::server_root(*app), server) << "whatever the pairing says";
  std::vector<Library> readable;
  for (const auto& [l, r] : libraries::readable(*app)) readable.push_back(l);
  EXPECT_EQ(readable, std::vector<Library>{Library::local}) << "the folder is away";
  EXPECT_FALSE(fsys::exists(local_root())) << "nothing is created";
}

TEST_F(Places, WithoutADataFolderEveryLibraryIsOnAndNoneHasARoot) {
  shell::App without = testing::app_over_both_tables(Headless::make({}), {"settings"});
  EXPECT_FALSE(server::keep(without, pairing_with("10.0.0.2:4430", std::nullopt))) << "no file to keep it in";
  EXPECT_EQ(libraries::root(without, Library::local), std::unexpected(Missing::Other));
  EXPECT_EQ(libraries::root(without, Library::server), std::unexpected(Missing::NotThere)) << "never paired";
  EXPECT_EQ(libraries::server_root(without), std::unexpected(Missing::Other));
  EXPECT_TRUE(libraries::read_off(without).empty());
  EXPECT_FALSE(libraries::off_file(without));
  EXPECT_FALSE(libraries::set_on(without, Library::local, false));
  EXPECT_EQ(libraries::shown(without).size(), 1u);
  EXPECT_TRUE(libraries::readable(without).empty());
}

TEST_F(Places, TheOffFileIsWrittenInOrderAndReadLeniently) {
  const fsys::path file = data / "libraries.json";
  ASSERT_TRUE(libraries::set_on(*app, Library::server, false));
  ASSERT_TRUE(libraries::set_on(*app, Library::local, false));
  EXPECT_EQ(slurp(file), "{\n  \"off\": [\n    \"local\",\n    \"server\"\n  ]\n}");
  EXPECT_FALSE(fsys::exists(data / "libraries.json.part"));
  ASSERT_TRUE(libraries::set_on(*app, Library::local, true));
  ASSERT_TRUE(libraries::set_on(*app, Library::server, true));
  EXPECT_EQ(slurp(file), "{\n  \"off\": []\n}");

  struct Case {
    std::string text;
    std::set<Library> off;
  } cases[] = {
      {R"({"off": ["folder"], "later": 1})", {Library::folder}},
      {R"({"other": ["local"]})", {}},
      {R"({"off": ["server", "server"]})", {Library::server}},
      {R"({"off": ["local", "nas"]})", {}},
      {R"({"off": "local"})", {}},
      {R"(["local"])", {}},
      {"{", {}},
  };
  for (const Case& c : cases) {
    plant(file, c.text);
    EXPECT_EQ(libraries::read_off(*app), c.off) << c.text;
  }
  plant(file, R"({"off": ["server", "server"]})");
  ASSERT_TRUE(libraries::set_on(*app, Library::server, true));
  EXPECT_EQ(slurp(file), "{\n  \"off\": []\n}");
}

// Virtual time that tells how many sleeps have begun, so a test knows a pass has ended.
class CountedClock final : public base::clock::Clock {
 public:
  base::clock::VirtualClock time;
  base::clock::Instant now() const override { return time.now(); }
  std::int64_t wall_ms() const override { return time.wall_ms(); }
  void sleep_until(base::clock::Instant when) override {
    {
      std::lock_guard lock(mutex_);
      ++sleeps_;
    }
    began_.notify_all();
    time.sleep_until(when);
  }
  bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv,
                  base::clock::Instant deadline) override {
    {
      std::lock_guard counted(mutex_);
      ++sleeps_;
    }
    began_.notify_all();
    return time.wait_until(lock, cv, deadline);
  }
  std::size_t sleeps() {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }
  void wait_for_sleeps(std::size_t n) {
    std::unique_lock lock(mutex_);
    began_.wait(lock, [&] { return sleeps_ >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable began_;
  std::size_t sleeps_ = 0;
};

TEST_F(Places, AStoppedWatcherEndsWithoutWaitingOutItsPause) {
  choose("chosen");
  auto clock = std::make_shared<CountedClock>();
  std::jthread watcher = place_watcher(*app, clock);
  clock->wait_for_sleeps(1);
  // Time never moves: only the stop can end the wait.
  watcher.request_stop();
  watcher.join();
  EXPECT_EQ(heard(), 0u);
}

TEST_F(Places, TheWatcherAnnouncesTheFolderGoingAndComing) {
  choose("chosen");
  auto clock = std::make_shared<CountedClock>();
  const std::size_t wakes = server::notify::NOTIFY().signals();
  std::jthread watcher = place_watcher(*app, clock);
  clock->wait_for_sleeps(1);
  // Moves time on and waits until the pass it started has ended.
  auto pass = [&](std::chrono::milliseconds by) {
    const std::size_t before = clock->sleeps();
    clock->time.wait_for_sleepers(1);
    clock->time.advance(by);
    if (by >= std::chrono::seconds(2)) clock->wait_for_sleeps(before + 1);
    headless->pump();
  };
  pass(std::chrono::seconds(2));
  EXPECT_EQ(heard(), 0u) << "nothing changed";
  fsys::rename(dir_ / "chosen", dir_ / "unplugged");
  pass(std::chrono::milliseconds(1999));
  EXPECT_EQ(heard(), 0u) << "not before its 2 s";
  pass(std::chrono::milliseconds(2001));
  EXPECT_EQ(heard(), 1u);
  pass(std::chrono::seconds(2));
  EXPECT_EQ(heard(), 1u) << "once while away";
  fsys::rename(dir_ / "unplugged", dir_ / "chosen");
  pass(std::chrono::seconds(2));
  EXPECT_EQ(heard(), 2u);
  EXPECT_EQ(heard("settings"), 2u) << "every window";
  EXPECT_EQ(server::notify::NOTIFY().signals(), wakes) << "the sync is not woken";
  watcher.request_stop();
  clock->time.advance(std::chrono::seconds(2));
}

TEST_F(Places, SetLibraryOnRewritesForgetsAndAnnounces) {
  const std::size_t wakes = server::notify::NOTIFY().signals();
  {
    std::lock_guard lock(core::ISSUED().mutex);
    core::ISSUED().issued.emplace();
  }
  EXPECT_EQ(call("set_library_on", {{"library", "folder"}, {"on", true}}), "true") << "already on";
  EXPECT_EQ(slurp(data / "libraries.json"), "{\n  \"off\": []\n}");
  EXPECT_FALSE(registry_exists());
  EXPECT_EQ(heard(), 1u);
  EXPECT_EQ(server::notify::NOTIFY().signals(), wakes + 1);

  EXPECT_EQ(call("set_library_on", {{"library", "folder"}, {"on", false}}), "true");
  EXPECT_EQ(call("set_library_on", {{"library", "folder"}, {"on", false}}), "true") << "already off";
  EXPECT_EQ(libraries::read_off(*app), std::set<Library>{Library::folder});

  fsys::remove(data / "libraries.json");
  fsys::create_directories(data / "libraries.json");  // no file can be renamed over it
  {
    std::lock_guard lock(core::ISSUED().mutex);
    core::ISSUED().issued.emplace();
  }
  EXPECT_EQ(call("set_library_on", {{"library", "local"}, {"on", false}}), "false");
  EXPECT_FALSE(registry_exists()) << "forgotten all the same";
  EXPECT_EQ(heard(), 4u) << "and announced";
  EXPECT_EQ(call("set_library_on", {{"library", "nas"}, {"on", false}}).substr(0, 1), "!");
}

TEST_F(Places, RevealLibraryMakesThePrivateFolderAndOpensIt) {
  EXPECT_EQ(call("reveal_library", {{"library", "local"}}), "true");
  struct stat st {};
  ASSERT_EQ(::stat(local_root().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  headless->pump();
  using Request = shell::platform::HeadlessOpener::Request;
  EXPECT_EQ(opener->requests(),
            (std::vector{Request{shell::platform::HeadlessOpener::Kind::path, local_root().string()}}));

  const fsys::path chosen = choose("chosen");
  EXPECT_EQ(call("reveal_library", {{"library", "folder"}}), "true");
  EXPECT_TRUE(fsys::is_directory(chosen / "library.noindex"));
  fsys::rename(chosen, dir_ / "away");
  struct Case {
    std::string library;
    std::string meaning;
  } cases[] = {{"folder", "away"}, {"server", "not paired"}};
  headless->pump();
  const auto before = opener->requests().size();
  for (const Case& c : cases) EXPECT_EQ(call("reveal_library", {{"library", c.library}}), "false") << c.meaning;
  headless->pump();
  EXPECT_EQ(opener->requests().size(), before) << "nothing opened";
  EXPECT_FALSE(fsys::exists(chosen / "library.noindex"));
}

TEST_F(Places, ChooseLibraryFolderRecordsThePickAndSwitchesItOn) {
  using shell::dialog::Chosen;
  dialog->script = {std::nullopt};
  EXPECT_EQ(call("choose_library_folder"), "false");
  EXPECT_EQ(heard(), 0u) << "a cancel announces nothing";
  EXPECT_EQ(dialog->shown.at(0).kind, shell::dialog::Kind::folder);
  EXPECT_EQ(dialog->shown.at(0).parent, "settings");

  ASSERT_TRUE(libraries::set_on(*app, Library::folder, false));
  fsys::create_directories(dir_ / "shared");
  dialog->script = {Chosen{Chosen::Form::path, (dir_ / "shared").string()}};
  EXPECT_EQ(call("choose_library_folder"), "true");
  EXPECT_EQ(store::library_place(data), dir_ / "shared");
  EXPECT_TRUE(libraries::read_off(*app).empty()) << "switched on";
  EXPECT_EQ(libraries::root(*app, Library::folder), dir_ / "shared" / "library.noindex");
  EXPECT_EQ(heard(), 1u);

  dialog->script = {Chosen{Chosen::Form::url, "smb://nas/guides"}};
  EXPECT_EQ(call("choose_library_folder"), R"(!"notWritable")");
  EXPECT_EQ(store::library_place(data), dir_ / "shared") << "unchanged";
}

// ---- listings

const std::string kA(32, 'a');
const std::string kB(32, 'b');
const std::string kUpper = "ABCDEF0123456789ABCDEF0123456789";

TEST_F(Places, LibraryGuidesTagsEachLibrarysCardsAndSkipsOnesSwitchedOff) {
  file_guide(local_root(), {.id = kA, .title = "Local"});
  const fsys::path chosen = choose("chosen");
  file_guide(chosen / "library.noindex", {.id = kB, .title = "Shared"});
  ::utimensat(AT_FDCWD, (local_root() / kA / "manifest.json").c_str(),
              std::array<timespec, 2>{timespec{1'700'000'100, 0}, timespec{1'700'000'100, 0}}.data(), 0);
  const std::string cards = call("library_guides", Json::object(), "library");
  const auto listed = Json::parse(cards);
  ASSERT_EQ(listed.size(), 2u) << cards;
  EXPECT_EQ(listed[0]["library"], "local");
  EXPECT_EQ(listed[1]["library"], "folder");
  const std::string cover = listed[0]["cover"].get<std::string>();
  Json golden = listed[0];
  golden.erase("cover");
  std::string want = R"({"library":"local","id":")" + kA +
                     R"(","title":"Local","steps":3,"startedAt":1700000000000,"savedAt":1700000100000,)"
                     R"("cover":")" + cover +
                     R"(","unreadable":false,"collection":null,"runsHere":true,"translation":null})";
  EXPECT_EQ(cards.substr(1, want.size()), want) << "keys in their order";

  EXPECT_EQ(call("search_library", {{"query", "SHARED"}}, "library"),
            R"([{"library":"folder","id":")" + kB + R"(","step":null}])");
  EXPECT_EQ(call("search_library", {{"query", "save"}}, "library"),
            R"([{"library":"local","id":")" + kA + R"(","step":{"number":2,"title":"Click Save"}},)"
            R"({"library":"folder","id":")" + kB + R"(","step":{"number":2,"title":"Click Save"}}])");

  ASSERT_TRUE(libraries::set_on(*app, Library::folder, false));
  EXPECT_EQ(Json::parse(call("library_guides", Json::object(), "library")).size(), 1u);
  EXPECT_EQ(call("search_library", {{"query", "shared"}}, "library"), "[]");
}

TEST_F(Places, CollectionsAreReadFromTheKeptKey) {
  file_guide(local_root(), {.id = kA, .collection = " Team "});
  file_guide(local_root(), {.id = kB, .collection = "Team"});
  file_guide(local_root(), {.id = kUpper, .collection = "Other"});
  file_guide(local_root(), {.id = std::string(32, 'c')});
  file_guide(local_root(), {.id = std::string(32, 'd'), .collection = "Team"});
  plant(local_root() / std::string(32, 'd') / "manifest.json", "{");
  EXPECT_EQ(guides_in_collection(local_root(), "Team"), (std::vector{kA, kB}));
  EXPECT_EQ(guides_in_collection(local_root(), "team"), std::vector<std::string>{});
  EXPECT_EQ(guides_and_collections(local_root()), (std::vector<std::string>{"Other", "Team", "Team"}));
}

// A backup takes every guide, whatever the case of its folder's name, under lower-case ids.
TEST_F(Places, ABackupTakesUpperAndLowerCaseGuides) {
  const std::string lower = "abcdef0123456789abcdef0123456789";
  file_guide(local_root(), {.id = kUpper, .title = "Upper"});
  file_guide(local_root(), {.id = lower, .title = "Lower"});
  dialog->script = {shell::dialog::Chosen{shell::dialog::Chosen::Form::path, (dir_ / "backup.pqz").string()}};
  EXPECT_EQ(call("back_up_library"), "true");
  auto source = pqz::read::FileSource::open(dir_ / "backup.pqz");
  ASSERT_TRUE(source);
  auto package = pqz::read::read(*source);
  ASSERT_TRUE(package);
  ASSERT_EQ(package->guides.size(), 2u);
  EXPECT_EQ(package->guides[0].guide.title, "Upper");
  EXPECT_EQ(package->guides[0].guide.id, lower) << "lower-cased as pqz spells ids";
  EXPECT_EQ(package->guides[1].guide.title, "Lower");
  EXPECT_NE(package->guides[1].guide.id, lower) << "the second of two that meet is parted";
  EXPECT_TRUE(store::is_id(package->guides[1].guide.id));
}

}  // namespace
}  // namespace travoline_orlumo::library
