#include "recorder_core/launch.hpp"

#include <gtest/gtest.h>

#include "recorder_core/host.hpp"
#include "shell/platform/headless.hpp"

namespace recorder_core::launch {
namespace {

using namespace std::chrono_literals;
using shell::platform::Headless;

TEST(Launch, AtLoginIsOneWholeArgumentAfterTheProgramPath) {
  struct Case {
    const char* meaning;
    std::vector<std::string> args;
    bool at_login;
  };
  for (const Case& c : std::vector<Case>{
           {"right after the program", {"orlumo", "--at-login"}, true},
           {"among others", {"orlumo", "a.pqz", "--at-login", "-v"}, true},
           {"in the program path slot only", {"--at-login"}, false},
           {"in the program path slot, not after", {"--at-login", "x"}, false},
           {"a longer argument", {"orlumo", "--at-login=1"}, false},
           {"another letter case", {"orlumo", "--At-Login"}, false},
           {"a single dash", {"orlumo", "-at-login"}, false},
           {"none", {}, false},
       }) {
    EXPECT_EQ(at_login(c.args), c.at_login) << c.meaning;
  }
}

TEST(Launch, TheModeAndItsActivationPolicy) {
  struct Case {
    const char* meaning;
    bool under_way, set_up, screen, access, login;
    Launch mode;
    shell::ActivationPolicy policy;
  };
  using P = shell::ActivationPolicy;
  for (const Case& c : std::vector<Case>{
           {"an ordinary start", false, true, true, true, false, Launch::Normal, P::accessory},
           {"a start at login", false, true, true, true, true, Launch::AtLogin, P::accessory},
           {"setup marker present", true, true, true, true, false, Launch::Setup, P::regular},
           {"application layer not set up", false, false, true, true, false, Launch::Setup, P::regular},
           {"at login without Accessibility", false, true, true, false, true, Launch::Setup, P::regular},
           {"at login without Screen Recording", false, true, false, true, true, Launch::Setup, P::regular},
       }) {
    auto mode = decide(c.under_way, c.set_up, {c.screen, c.access}, c.login);
    EXPECT_EQ(mode, c.mode) << c.meaning;
    EXPECT_EQ(activation_policy(mode), c.policy) << c.meaning;
  }
}

TEST(Launch, TheModeIsStoredOnce) {
  reset_for_tests();
  EXPECT_EQ(current(), Launch::Setup);
  set_current(Launch::AtLogin);
  set_current(Launch::Normal);
  EXPECT_EQ(current(), Launch::AtLogin);
  reset_for_tests();
}

class Surface : public host::Links {
 public:
  explicit Surface(std::uint8_t choice) : choice_(choice) {}
  std::uint8_t chooses_surface() override { return choice_; }

 private:
  std::uint8_t choice_;
};

TEST(Launch, StartingEachMode) {
  struct Case {
    const char* meaning;
    Launch mode;
    std::uint8_t surface;
    std::vector<std::string> expected;
  };
  for (const Case& c : std::vector<Case>{
           {"setup", Launch::Setup, 255, {"mark_under_way", "show_setup", "come_forward", "settle quiet"}},
           {"normal, nothing waiting", Launch::Normal, 255, {"settle"}},
           {"normal, the home panel asked for", Launch::Normal, 0, {"settle"}},
           {"normal, a file waiting", Launch::Normal, 2, {"settle quiet"}},
           {"at login", Launch::AtLogin, 255, {"settle quiet", "watch"}},
       }) {
    host::host_seam().reset();
    host::Host h = host::Host::none();
    h.links = std::make_unique<Surface>(c.surface);
    host::install(std::move(h));
    std::vector<std::string> log;
    startup::Callees with;
    auto note = [&log](std::string n) { return [&log, n](shell::App&) { log.push_back(n); }; };
    with.setup.mark_under_way = note("mark_under_way");
    with.setup.show = note("show_setup");
    with.setup.come_forward = note("come_forward");
    with.launch.start_watch = note("watch");
    with.panels.home_settle = [&](shell::App&, bool quiet) {
      log.push_back(quiet ? "settle quiet" : "settle");
    };
    auto headless = Headless::make({});
    shell::App app(headless);
    start(app, c.mode, with);
    EXPECT_EQ(log, c.expected) << c.meaning;
  }
  host::host_seam().reset();
}

TEST(Launch, ASecondLaunchBringsWindowsForwardOrOpensTheRightSurface) {
  struct Case {
    const char* meaning;
    Launch mode;
    bool dock_window;
    std::vector<std::string> expected;
  };
  for (const Case& c : std::vector<Case>{
           {"setup window open", Launch::Setup, true, {"bring_forward"}},
           {"normal, nothing open", Launch::Normal, false, {"bring_forward", "home::open"}},
           {"at login, nothing open", Launch::AtLogin, false, {"bring_forward", "home::open"}},
           {"setup, nothing open", Launch::Setup, false, {"bring_forward", "setup::show"}},
       }) {
    reset_for_tests();
    set_current(c.mode);
    std::vector<std::string> log;
    startup::Callees with;
    with.panels.bring_forward = [&](shell::App&) {
      log.push_back("bring_forward");
      return c.dock_window;
    };
    with.panels.home_open = [&](shell::App&) { log.push_back("home::open"); };
    with.setup.show = [&](shell::App&) { log.push_back("setup::show"); };
    auto headless = Headless::make({});
    shell::App app(headless);
    second_launch(app, with);
    EXPECT_TRUE(log.empty()) << "posted, not run at once";
    headless->pump();
    EXPECT_EQ(log, c.expected) << c.meaning;
  }
  reset_for_tests();
}

TEST(Launch, TheBackgroundWatch) {
  struct Case {
    const char* meaning;
    bool key_window;
    bool active;
    int looks;
    int deactivations;
  };
  for (const Case& c : std::vector<Case>{
           {"a key window ends it at the first look", true, true, 1, 0},
           {"an active app is deactivated once", false, true, 1, 1},
           {"an inactive app is watched until 1.5 s", false, false, 60, 0},
       }) {
    auto headless = Headless::make({});
    headless->set_key_window(c.key_window);
    headless->set_active(c.active);
    shell::App app(headless);
    base::clock::VirtualClock clock;
    auto start = clock.now();
    auto watcher = watch(app.weak(), clock);
    int looks = 0;
    while (clock.now() - start < 1500ms) {
      ASSERT_TRUE(headless->wait_for_queued(1, std::chrono::seconds(10))) << c.meaning;
      clock.wait_for_sleepers(1);
      headless->pump();
      ++looks;
      clock.advance(25ms);
      if (looks == c.looks) break;
    }
    watcher.join();
    EXPECT_EQ(looks, c.looks) << c.meaning;
    EXPECT_EQ(headless->queued(), 0u) << c.meaning << ": nothing posted after it stopped";
    EXPECT_EQ(headless->deactivations(), c.deactivations) << c.meaning;
  }
}

TEST(Launch, ALookOffTheMainThreadDoesNothing) {
  auto headless = Headless::make({});
  headless->set_active(true);
  shell::App app(headless);
  bool done = true;
  std::thread([&] { done = look_once(app); }).join();
  EXPECT_FALSE(done);
  EXPECT_EQ(headless->deactivations(), 0);
}

}  // namespace
}  // namespace recorder_core::launch
