#include "travoline_orlumo/run.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/testing/scratch.hpp"
#include "recorder_core/capture/permissions.hpp"
#include "recorder_core/journey.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "recorder_core/session/testing/guides.hpp"
#include "shell/platform/headless.hpp"
#include "travoline_orlumo/libraries.hpp"
#include "travoline_orlumo/links.hpp"
#include "travoline_orlumo/server.hpp"
#include "travoline_orlumo/testing/app.hpp"

namespace travoline_orlumo::run {
namespace {

namespace fsys = std::filesystem;
using namespace std::chrono_literals;
namespace host = recorder_core::host;
namespace store = recorder_core::session::store;
using libraries::Library;
using recorder_core::session::testing::file_guide;
using recorder_core::session::testing::Guide;
using shell::Json;
using shell::platform::Headless;

std::string id_of(char c) { return std::string(32, c); }

bool armed_now() {
  std::lock_guard lock(ARMED().mutex);
  return ARMED().run.has_value();
}

// The application over both tables, its host's links the application's own.
class Runs : public base::test_files::ScratchTest {
 protected:
  std::shared_ptr<Headless> headless;
  std::optional<shell::App> app;
  fsys::path data;
  std::optional<base::Seam<const host::Host>::Scoped> scoped_host;

  void SetUp() override {
    ScratchTest::SetUp();
    data = dir_ / "data";
    fsys::create_directories(data);
    Headless::Options o;
    o.data_dir = data;
    headless = Headless::make(o);
    app = testing::app_over_both_tables(headless, {"home", "library"});
    host::Host h = host::Host::none();
    h.links = std::make_unique<links::OrlumoLinks>();
    scoped_host.emplace(host::host_seam().scoped(std::make_shared<const host::Host>(std::move(h))));
    recorder_core::capture::permissions::set_permission_state({});
    server::set_reach(server::Reach::unknown);
    (void)take_armed();
  }
  void TearDown() override {
    recorder_core::journey::UNDER_WAY = false;
    (void)take_armed();
    scoped_host.reset();
    ScratchTest::TearDown();
  }

  std::string call(std::string name, Json args = Json::object()) {
    return testing::answer_of(*headless, "home", std::move(name), std::move(args));
  }
  fsys::path local_root() { return data / "library.noindex"; }
  fsys::path folder_root() {
    const fsys::path chosen = dir_ / "chosen";
    fsys::create_directories(chosen);
    EXPECT_TRUE(store::set_library_place(data, chosen));
    return chosen / "library.noindex";
  }
  std::string run_guide(std::string_view library, std::string_view id) {
    return call("run_guide", Json{{"library", library}, {"id", id}});
  }
};

TEST_F(Runs, ListsTheGuidesThatRunHereAcrossTheLibrariesSwitchedOn) {
  file_guide(local_root(), {.id = id_of('a'), .title = "Here", .steps = {"Click A"}, .texts = {}});
  file_guide(local_root(), {.id = id_of('b'), .title = "There", .os = "windows"});
  file_guide(folder_root(), {.id = id_of('c'), .title = "Shared"});
  EXPECT_EQ(call("library_journeys"),
            R"([{"library":"local","id":")" + id_of('a') + R"(","title":"Here","stepCount":1,"apps":[]},)"
            R"({"library":"folder","id":")" + id_of('c') + R"(","title":"Shared","stepCount":3,"apps":[]}])");
  ASSERT_TRUE(libraries::set_on(*app, Library::folder, false));
  EXPECT_EQ(call("library_journeys"),
            R"([{"library":"local","id":")" + id_of('a') + R"(","title":"Here","stepCount":1,"apps":[]}])");

  auto nowhere = Headless::make({});
  shell::App without = testing::app_over_both_tables(nowhere, {"home"});
  EXPECT_EQ(testing::answer_of(*nowhere, "home", "library_journeys"), "[]") << "no library readable";
}

TEST_F(Runs, ARefusedRunLeavesNothingArmed) {
  file_guide(local_root(), {.id = id_of('a'), .os = "windows"});
  file_guide(local_root(), {.id = id_of('b'), .steps = {}});
  file_guide(local_root(), {.id = id_of('c'), .steps = {"Click A", " "}});
  file_guide(local_root(), {.id = id_of('d')});
  struct Case {
    std::string what;
    std::string library;
    std::string id;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"recorded elsewhere", "local", id_of('a'), R"(!"recordedElsewhere")"},
      {"no steps", "local", id_of('b'), R"(!"notRunnable")"},
      {"a step title that trims to nothing", "local", id_of('c'), R"(!"noSuchGuide")"},
      {"an unknown id", "local", id_of('e'), R"(!"noSuchGuide")"},
      {"a bad id", "local", "../" + id_of('d'), R"(!"noSuchGuide")"},
      {"an id of the store's in other case", "local", std::string(32, 'D'), R"(!"noSuchGuide")"},
      {"a library with no root", "folder", id_of('d'), R"(!"noSuchGuide")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run_guide(c.library, c.id), c.answer) << c.what;
    EXPECT_FALSE(armed_now()) << c.what;
  }
  EXPECT_EQ(run_guide("local", id_of('d')), R"("started")");
  EXPECT_FALSE(armed_now()) << "taken by the run";
  recorder_core::journey::hide(*app);
  for (int i = 0; i < 500 && recorder_core::journey::UNDER_WAY.load(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(recorder_core::journey::UNDER_WAY.load()) << "the run ended when hidden";
  EXPECT_NE(call("library_journeys").find(id_of('c')), std::string::npos) << "listed, though it cannot run";
  EXPECT_EQ(run_guide("nowhere", id_of('d')).substr(0, 34), "!\"invalid args `library` for comma");
}

TEST_F(Runs, AStartSaysWhatIsInTheWay) {
  file_guide(local_root(), {.id = id_of('d')});
  recorder_core::journey::UNDER_WAY = true;
  EXPECT_EQ(run_guide("local", id_of('d')), R"("running")");
  EXPECT_FALSE(armed_now());
  recorder_core::journey::UNDER_WAY = false;
  recorder_core::capture::permissions::set_permission_state({.screen_recording = true, .accessibility = false});
  EXPECT_EQ(run_guide("local", id_of('d')), R"("accessibility")");
  EXPECT_FALSE(armed_now());
  recorder_core::capture::permissions::set_permission_state({});
  EXPECT_EQ(recorder_core::journey::start(*app), recorder_core::journey::RunStart::gone) << "nothing armed";
}

TEST_F(Runs, ArmingAgainDropsTheRunNeverTaken) {
  file_guide(local_root(), {.id = id_of('a'), .title = "First"});
  file_guide(local_root(), {.id = id_of('b'), .title = "Second"});
  auto first = LibraryRun::of(local_root(), id_of('a'));
  auto second = LibraryRun::of(local_root(), id_of('b'));
  ASSERT_TRUE(first && second);
  // The run's guide lives as long as the run: the probe sees the run's end.
  const std::weak_ptr<const recorder_core::journey::payload::Guide> first_guide =
      LibraryRun(*first).open(*app)->guide;
  arm(std::move(*first));
  EXPECT_FALSE(first_guide.expired()) << "armed";
  arm(std::move(*second));
  EXPECT_TRUE(first_guide.expired()) << "dropped by the second arming";
  auto taken = host::links()->take_for_run();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->title(), "Second");
  EXPECT_FALSE(armed_now());
  EXPECT_EQ(host::links()->take_for_run(), nullptr);
}

}  // namespace
}  // namespace travoline_orlumo::run
