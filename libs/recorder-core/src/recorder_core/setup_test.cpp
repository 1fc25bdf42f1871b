// First-run setup over the headless shell: the marker, the window, keeping it in front, and
// whether and how setup finishes.
#include "recorder_core/setup.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/files.hpp"
#include "base/ids.hpp"
#include "base/tasks.hpp"
#include "recorder_core/capture/screen_capture_kit/platform/fake.hpp"
#include "recorder_core/commands/core.hpp"
#include "recorder_core/commands/policy.hpp"
#include "recorder_core/dock.hpp"
#include "recorder_core/host.hpp"
#include "recorder_core/launch.hpp"
#include "recorder_core/panel.hpp"
#include "recorder_core/session/readiness.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/settings.hpp"
#include "shell/platform/headless.hpp"

namespace recorder_core::setup {
namespace {

using namespace std::chrono_literals;
using shell::Json;
using shell::platform::Headless;
using Asked = std::vector<std::string>;
namespace readiness = session::readiness;

TEST(SetupVerdict, FinishesOnlyWhenEverythingIsReady) {
  const capture::permissions::PermissionState both{true, true};
  struct Case {
    const char* meaning;
    bool set_up;
    capture::permissions::PermissionState grants;
    readiness::CaptureReadiness readiness;
    Verdict verdict;
  };
  for (const Case& c : std::vector<Case>{
           {"ready", true, both, readiness::Ready{}, Verdict::finishNow},
           {"the host's check answers false", false, both, readiness::Ready{}, Verdict::notFinished},
           {"Screen Recording missing", true, {false, true}, readiness::Ready{}, Verdict::notFinished},
           {"Accessibility missing", true, {true, false}, readiness::Ready{}, Verdict::notFinished},
           {"a restart is needed", true, both, readiness::NeedsRestart{}, Verdict::needsRestart},
           {"readiness still lists a grant", true, both, readiness::Blocked{{readiness::Grant::screenRecording}},
            Verdict::needsRestart},
           {"Screen Recording must be turned off and on", true, both, readiness::NeedsRegrant{}, Verdict::notFinished},
       })
    EXPECT_EQ(verdict_of(c.set_up, c.grants, c.readiness), c.verdict) << c.meaning;
}

// A headless app with "main", "settings" and the setup window's entry (built on first show).
class SetupApp : public ::testing::Test {
 public:
  SetupApp() {
    dock::reset_for_tests();
    panel::reset_for_tests();
    launch::reset_for_tests();
    (void)settings::take_settings_section();
    capture::permissions::set_permission_state({true, true});
    host::Host h = host::Host::none();
    h.is_set_up = [this] { return set_up; };
    scoped_host_.emplace(host::host_seam().scoped(std::make_shared<const host::Host>(std::move(h))));
    Headless::Options o;
    o.data_dir = dir;
    headless = Headless::make(o);
    shell::Context c;
    c.identifier = "com.example.orlumo";
    for (std::string label : {"main", "settings", "setup"}) {
      shell::WindowConfig w;
      w.label = label;
      w.visible = false;
      w.at_start = label != "setup";
      c.windows.push_back(w);
    }
    shell::Builder b;
    b.invoke_handler(commands::core_handler());
    b.permissions(commands::policy({commands::core_table()}));
    b.on_window_event([](const shell::Window& w, const shell::WindowEvent& e) { hide_instead_of_closing(w, e); });
    app = *b.build(std::move(c), headless);
    app->manage(latch);
    shell::run(*app, [](shell::App&, const shell::RunEvent&) {});
    headless->clear_requests();
  }
  ~SetupApp() override {
    dock::reset_for_tests();
    panel::reset_for_tests();
    launch::reset_for_tests();
    (void)settings::take_settings_section();
    capture::permissions::set_permission_state({});
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  std::optional<shell::Answer> call(std::string command, Json args = Json::object(), std::string_view from = "setup") {
    auto answer = headless->invoke(from, std::move(command), std::move(args))->answer();
    headless->pump();
    return answer;
  }
  Asked of(std::string_view label) const {
    Asked out;
    const std::string prefix = std::string(label) + " ";
    for (auto& r : headless->requests())
      if (r.starts_with(prefix)) out.push_back(r.substr(prefix.size()));
    return out;
  }
  bool marker() const { return std::filesystem::exists(dir / kMarker); }

  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("setup-" + base::ids::random_id());
  bool set_up = true;
  std::shared_ptr<readiness::ReadinessLatch> latch = std::make_shared<readiness::ReadinessLatch>(false);
  base::tasks::Runtime runtime{base::tasks::Mode::inline_};
  base::Seam<base::tasks::Runtime>::Scoped scoped_runtime = base::tasks::runtime_seam().scoped(runtime);
  std::shared_ptr<capture::screen_capture_kit::platform::FakeContentSystem> content =
      std::make_shared<capture::screen_capture_kit::platform::FakeContentSystem>();
  base::Seam<capture::screen_capture_kit::platform::ContentSystem>::Scoped scoped_content =
      capture::screen_capture_kit::platform::system_seam().scoped(content);
  std::shared_ptr<Headless> headless;
  std::optional<shell::App> app;

 private:
  std::optional<base::Seam<const host::Host>::Scoped> scoped_host_;
};

TEST_F(SetupApp, FinishingRemovesTheMarkerHidesSetupAndOpensTheHomePanel) {
  struct Case {
    const char* meaning;
    std::function<void(SetupApp&)> given;
    shell::Answer answer;
  };
  for (const Case& c : std::vector<Case>{
           {"Accessibility missing", [](SetupApp&) { capture::permissions::set_permission_state({true, false}); },
            shell::Rejection{"notFinished"}},
           {"the host's check", [](SetupApp& s) { s.set_up = false; }, shell::Rejection{"notFinished"}},
           {"Screen Recording granted to this process", [](SetupApp& s) { s.latch->missing_seen = true; },
            shell::Rejection{"needsRestart"}},
       }) {
    mark_under_way(*app);
    show(*app);
    c.given(*this);
    headless->clear_requests();
    EXPECT_EQ(call("finish_setup"), c.answer) << c.meaning;
    EXPECT_TRUE(marker()) << c.meaning;
    EXPECT_EQ(launch::current(), launch::Launch::Setup) << c.meaning;
    EXPECT_TRUE(of("setup").empty()) << c.meaning;
    capture::permissions::set_permission_state({true, true});
    set_up = true;
    latch->missing_seen = false;
  }

  EXPECT_EQ(call("finish_setup"), shell::Answer(Json(nullptr)));
  EXPECT_FALSE(marker());
  EXPECT_EQ(launch::current(), launch::Launch::Normal);
  EXPECT_EQ(of("setup"), Asked{"hide"});
  EXPECT_EQ(of("settings"), (Asked{"unminimize", "show", "focus"})) << "no home panel here: Settings instead";
  EXPECT_EQ(call("finish_setup", Json::object(), "settings"),
            shell::Answer(shell::Rejection{"Command finish_setup not allowed by ACL"}))
      << "the setup window's own";
}

TEST_F(SetupApp, OpenSetupShowsSetupUntilItFinishedThenSettings) {
  EXPECT_EQ(call("open_setup", {{"section", "permissions"}}, "home"), shell::Answer(Json(nullptr)));
  EXPECT_EQ(headless->created_windows(), (std::vector<std::string>{"main", "settings", "setup", "pane-card"}))
      << "built from its entry, then the card a trip from setup shows";
  EXPECT_TRUE(headless->native("setup")->background.has_value()) << "painted once built";
  EXPECT_EQ(of("setup"), (Asked{"background #F4F6F6 with view", "unminimize", "show", "focus"}));
  EXPECT_TRUE(of("settings").empty());

  launch::setup_finished();
  headless->clear_requests();
  EXPECT_EQ(call("open_setup", {{"section", "permissions"}}, "home"), shell::Answer(Json(nullptr)));
  EXPECT_TRUE(of("setup").empty());
  EXPECT_EQ(of("settings"), (Asked{"unminimize", "show", "focus"}));
  EXPECT_EQ(settings::take_settings_section()->name(), "permissions");
  headless->clear_requests();
  EXPECT_EQ(call("open_setup", Json::object(), "library"), shell::Answer(Json(nullptr)));
  EXPECT_EQ(of("settings"), (Asked{"unminimize", "show", "focus"}));
  EXPECT_FALSE(settings::take_settings_section().has_value());
  EXPECT_EQ(call("open_setup", {{"section", "library-server"}}, "home"),
            shell::Answer(shell::Rejection{
                "invalid args `section` for command `open_setup`: not a section of Settings"}));
}

TEST_F(SetupApp, ASetupWindowThatCannotBeBuiltShowsSettings) {
  headless->fail_window("setup", "no webview");
  show(*app);
  EXPECT_FALSE(app->window("setup").has_value());
  EXPECT_EQ(of("settings"), (Asked{"unminimize", "show", "focus"}));
}

TEST_F(SetupApp, ClosingSetupOnlyHidesItAndKeepsTheMarker) {
  mark_under_way(*app);
  show(*app);
  headless->fire_window_event("setup", shell::WindowEvent{shell::WindowEvent::Kind::close_requested});
  EXPECT_TRUE(app->window("setup").has_value());
  EXPECT_FALSE(app->window("setup")->is_visible());
  EXPECT_TRUE(under_way(*app));
}

// Every call of the file system fails.
class FailingFs : public base::files::Fs {
 public:
  int open(const char*, int, mode_t) override { return fail(); }
  int mkdir(const char*, mode_t) override { return fail(); }
  int unlink(const char*) override { return fail(); }
  int stat(const char*, struct stat*) override { return fail(); }
  int lstat(const char*, struct stat*) override { return fail(); }

 private:
  static int fail() {
    errno = EIO;
    return -1;
  }
};

TEST_F(SetupApp, TheMarkerIgnoresEveryFailure) {
  EXPECT_EQ(under_way_path(*app), dir / "setup-under-way");
  EXPECT_FALSE(under_way(*app));
  mark_under_way(*app);
  EXPECT_TRUE(under_way(*app));
  mark_under_way(*app);
  EXPECT_TRUE(under_way(*app)) << "made again over the one there";
  clear_under_way(*app);
  EXPECT_FALSE(under_way(*app));
  clear_under_way(*app);
  {
    auto failing = std::make_shared<FailingFs>();
    auto scoped = base::files::fs_seam().scoped(failing);
    mark_under_way(*app);
    EXPECT_FALSE(under_way(*app));
    clear_under_way(*app);
  }
  EXPECT_FALSE(marker());

  auto bare = *shell::Builder().build(shell::Context{}, Headless::make({}));
  EXPECT_FALSE(under_way_path(bare).has_value());
  mark_under_way(bare);
  EXPECT_FALSE(under_way(bare)) << "no data folder, no marker";
}

TEST_F(SetupApp, KeepingAWindowInFrontLooksEvery25MsFor1500Ms) {
  struct Case {
    const char* meaning;
    bool shown;
    bool active;
    bool key;
    bool present_fails;
    int looks;
    Asked asked;
  };
  for (const Case& c : std::vector<Case>{
           {"in front already: one look", true, true, true, false, 1, {}},
           {"another app active: presented, then in front", true, false, false, false, 2, {"present"}},
           {"the window manager never lets it in front", true, false, false, true, 60, {}},
           {"hidden: looked at until the time is up", false, false, false, false, 60, {}},
       }) {
    show(*app);
    if (!c.shown) app->window("setup")->hide();
    headless->set_active(c.active);
    headless->set_key_window(c.key);
    headless->fail_requests("setup", c.present_fails);
    headless->clear_requests();
    auto clock = std::make_shared<base::clock::VirtualClock>();
    const auto start = clock->now();
    auto keeper = launch::keep_looking(app->weak(), clock, [](shell::App& a) { return forward_once(a, "setup"); });
    int looks = 0;
    while (clock->now() - start < 1500ms) {
      ASSERT_TRUE(headless->wait_for_queued(1, 10s)) << c.meaning;
      clock->wait_for_sleepers(1);
      headless->pump();
      ++looks;
      clock->advance(25ms);
      if (looks == c.looks) break;
    }
    keeper.join();
    EXPECT_EQ(looks, c.looks) << c.meaning;
    EXPECT_EQ(headless->queued(), 0u) << c.meaning << ": nothing posted after it stopped";
    EXPECT_EQ(of("setup"), c.asked) << c.meaning;
    headless->fail_requests("setup", false);
  }
}

TEST_F(SetupApp, AnAttemptOffTheMainThreadOrWithNothingToBringDoesNothing) {
  show(*app);
  headless->set_active(false);
  headless->clear_requests();
  bool done = true;
  std::thread([&] { done = forward_once(*app, "setup"); }).join();
  EXPECT_FALSE(done);
  EXPECT_TRUE(forward_once(*app, "nowhere")) << "no window: nothing to do";
  headless->set_window_number("setup", std::nullopt);
  EXPECT_TRUE(forward_once(*app, "setup")) << "no native window: nothing to do";
  EXPECT_TRUE(of("setup").empty());

  // Bringing in front stops when the loop can take no more work.
  app->exit();
  headless->pump();
  auto clock = std::make_shared<base::clock::VirtualClock>();
  launch::keep_looking(app->weak(), clock, [](shell::App&) { return false; }).join();
  EXPECT_EQ(headless->queued(), 0u);
}

}  // namespace
}  // namespace recorder_core::setup
