#include "recorder_core/run.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "base/files.hpp"
#include "base/testing/scratch.hpp"
#include "base/testing/expected.hpp"
#include "recorder_core/capture/permissions.hpp"
#include "recorder_core/identity.hpp"
#include "recorder_core/language/language.hpp"
#include "recorder_core/launch.hpp"
#include "recorder_core/preferences/preferences.hpp"
#include "recorder_core/report.hpp"
#include "recorder_core/session/readiness.hpp"
#include "shell/platform/headless.hpp"

namespace recorder_core {
namespace {

using base::testing::HoldsError;
using base::testing::HoldsValue;
using shell::platform::Headless;
using Log = std::vector<std::string>;

// Links that log what the core asks of them.
class LoggedLinks : public host::Links {
 public:
  explicit LoggedLinks(Log& log, std::uint8_t surface = host::kNoChoice) : log_(log), surface_(surface) {}
  void opened(shell::App&, std::vector<std::string> urls) override {
    for (auto& u : urls) log_.push_back("links.opened " + u);
  }
  void ready(shell::App&) override { log_.push_back("links.ready"); }
  std::uint8_t chooses_surface() override {
    log_.push_back("links.chooses_surface");
    return surface_;
  }

 private:
  Log& log_;
  std::uint8_t surface_;
};

struct Start {
  Log log;
  std::vector<std::string> fatal;
  std::shared_ptr<Headless> headless;
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("run-" + std::to_string(::getpid()));
  startup::Callees with;
  std::vector<std::string> arguments{"orlumo"};
  std::uint8_t surface = host::kNoChoice;
  bool is_set_up = true;
  std::filesystem::path data_dir = dir;
  bool own_preferences = false;

  Start() {
    host::host_seam().reset();
    identity::reset_for_tests();
    report::reset_for_tests();
    launch::reset_for_tests();
    std::filesystem::remove_all(dir);
    with = startup::Callees::standard({});
    record();
  }
  ~Start() {
    if (own_preferences) {
      ::unsetenv("XDG_DATA_HOME");
      preferences::reset_for_tests();
      language::IN_USE.reset_for_tests();
    }
    std::filesystem::remove_all(dir);
  }

  // The real preference and language readers, over one preferences.json that both the
  // identifier's data folder and the shell's name; answers its path.
  std::filesystem::path use_preferences_file() {
    own_preferences = true;
    preferences::reset_for_tests();
    language::IN_USE.reset_for_tests();
    const auto xdg = dir / "xdg";
    data_dir = xdg / "com.example.orlumo";
    std::filesystem::create_directories(data_dir);
    ::setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    with.preferences = startup::Callees::Preferences::standard();
    with.language.start = startup::Callees::Language::standard().start;
    return data_dir / "preferences.json";
  }

  // Every callee logs its name (and still answers like the real one where start-up needs it).
  void record() {
    auto note = [this](std::string name) { log.push_back(std::move(name)); };
    auto app_fn = [note](std::string name) { return [note, name](shell::App&) { note(name); }; };
    auto plain = [note](std::string name) { return [note, name] { note(name); }; };
    auto plugin = [note](std::string name) {
      return [note, name] {
        note("plugin " + name);
        return shell::Plugin{name, std::nullopt, {}, {}};
      };
    };
    with.process.fatal_stop = [this](const std::string& m) { fatal.push_back(m); };
    with.process.backend = [this](const shell::Context&) {
      Headless::Options o;
      o.arguments = arguments;
      o.data_dir = data_dir;
      headless = Headless::make(o);
      return headless;
    };
    with.update.configure = [note](shell::Context&) { note("update::configure"); };
    with.preferences.sends_reports_at_launch = [note](std::string_view) {
      note("preferences::sends_reports_at_launch");
      return true;
    };
    with.report.crash_address = [note] {
      note("report::crash_address");
      return std::string();
    };
    with.report.write_crash_logs = [note](std::string_view) { note("report::native::write_crash_logs"); };
    with.report.since_last_launch = [note](std::string_view) {
      note("report::native::report_since_last_launch");
    };
    with.capture.permission_state = [note] {
      note("capture::permissions::permission_state");
      return capture::permissions::permission_state();
    };
    with.shell.single_instance = [note](shell::single_instance::Callback) {
      note("plugin single-instance");
      return shell::Plugin{"single-instance", std::nullopt, {}, {}};
    };
    with.menus.context_menus = plugin("context-menu");
    with.shell.opener = plugin("opener");
    with.language.start = [note](std::string_view) {
      note("language::start");
      return language::Language::en;
    };
    with.language.plugin = [note](language::Language) {
      note("plugin language");
      return shell::Plugin{"language", std::nullopt, {}, {}};
    };
    with.shell.updater = plugin("updater");
    with.settings.open_at_login = plugin("autostart");
    with.shell.global_shortcut = [note](shell::plugins::ShortcutHandler) {
      note("plugin global-shortcut");
      return shell::Plugin{"global-shortcut", std::nullopt, {}, {}};
    };
    with.menus.build = [note](shell::App&) {
      note("main_menu::build");
      return shell::Menu{};
    };
    with.setup.under_way = [note](const shell::App&) {
      note("setup::under_way");
      return false;
    };
    with.session.reopen_at_launch = app_fn("session::recording::reopen_at_launch");
    with.capture.load_target = app_fn("capture::target::remembered::load");
    with.capture.follow_displays = plain("capture::displays::platform::follow");
    with.panels.load_outline = app_fn("outline::load");
    with.preferences.load = app_fn("preferences::load");
    with.capture.warm_up_ocr = plain("capture::ocr::warm_up");
    with.preferences.appearance = [note] {
      note("theme");
      return appearance::Appearance::dark;
    };
    with.settings.paint_background = app_fn("settings::paint_background");
    with.settings.refresh_login_item = [note](const shell::App&) { note("settings::refresh_login_item"); };
    with.process.on_blocking_pool = [](std::function<void()> work) { work(); };
    with.panels.overlay_install = app_fn("overlay::install");
    with.panels.flyout_install = app_fn("flyout::install");
    with.panels.build = [note](shell::App& app, const panel::PanelSpec& config) {
      note("panel::build " + config.label);
      return panel::build(app, config);
    };
    with.shortcut.register_shortcuts = app_fn("shortcut::register");
    with.panels.tray_install = [note](shell::App&) -> std::expected<void, std::string> {
      note("tray::install");
      return {};
    };
    with.update.start = app_fn("update::start");
    with.setup.mark_under_way = app_fn("setup::mark_under_way");
    with.setup.show = app_fn("setup::show");
    with.setup.come_forward = app_fn("setup::come_forward");
    with.panels.home_settle = [note](shell::App&, bool quiet) {
      note(quiet ? "home::settle quiet" : "home::settle");
    };
    with.panels.home_open = app_fn("home::open");
    with.panels.bring_forward = [note](shell::App&) {
      note("dock::bring_forward");
      return false;
    };
    with.launch.start_watch = app_fn("launch::watch");
    with.session.on_exit = plain("session::recording::on_exit");
  }

  app::App app() {
    app::App a;
    a.context = [this] {
      log.push_back("context");
      shell::Context c;
      c.product_name = "Travoline Orlumo";
      c.identifier = "com.example.orlumo";
      c.version = "1.5.1";
      for (std::string label : {"main", "settings"}) {
        shell::WindowConfig w;
        w.label = label;
        w.visible = false;
        c.windows.push_back(w);
      }
      shell::WindowConfig setup;
      setup.label = "setup";
      setup.at_start = false;
      c.windows.push_back(setup);
      return c;
    };
    a.host.links = std::make_unique<LoggedLinks>(log, surface);
    a.host.on_launch = [this] { log.push_back("host.on_launch"); };
    a.host.is_set_up = [this] {
      log.push_back("host.is_set_up");
      return is_set_up;
    };
    a.host.extend_builder = [this](shell::Builder& b) -> shell::Builder& {
      log.push_back("host.extend_builder");
      return b;
    };
    a.host.on_setup = [this](shell::App& app) {
      log.push_back("host.on_setup with " + std::to_string(app.windows().size()) + " windows");
    };
    return a;
  }

  std::optional<shell::Outcome> go() { return run_with(app(), with); }
};

TEST(Run, StartsInItsFixedOrder) {
  capture::permissions::set_permission_state({true, true});
  Start s;
  EXPECT_FALSE(s.go().has_value());  // the driven loop runs on
  Log expected{
      "context",
      "update::configure",
      "report::native::write_crash_logs",
      "preferences::sends_reports_at_launch",
      "report::crash_address",
      "report::native::report_since_last_launch",
      "host.on_launch",
      "capture::permissions::permission_state",
      "host.is_set_up",
      "plugin single-instance",
      "plugin context-menu",
      "plugin opener",
      "language::start",
      "plugin language",
      "host.extend_builder",
      "plugin updater",
      "plugin autostart",
      "plugin global-shortcut",
      "main_menu::build",
      "setup::under_way",
      // the loop is ready: the declared windows exist before the setup step
      "session::recording::reopen_at_launch",
      "capture::target::remembered::load",
      "capture::displays::platform::follow",
      "host.on_setup with 2 windows",
      "outline::load",
      "preferences::load",
      "capture::ocr::warm_up",
      "theme",
      "settings::paint_background",
      "settings::refresh_login_item",
      "overlay::install",
      "flyout::install",
      "panel::build home",
      "shortcut::register",
      "tray::install",
      "links.chooses_surface",
      "home::settle",
      "links.ready",
      "update::start",
  };
  EXPECT_EQ(s.log, expected);
  EXPECT_TRUE(s.fatal.empty());

  std::vector<std::string> plugins;
  for (auto& p : s.headless->plugins()) plugins.push_back(p.name);
  EXPECT_EQ(plugins, (std::vector<std::string>{"single-instance", "context-menu", "opener", "language",
                                               "updater", "autostart", "global-shortcut"}));
  EXPECT_EQ(s.headless->scheme_names(), (std::vector<std::string>{"qxframe", "qxthumb", "qxrun"}));
  EXPECT_EQ(s.headless->created_windows(), (std::vector<std::string>{"main", "settings", "home"}));
  EXPECT_EQ(launch::current(), launch::Launch::Normal);
  EXPECT_EQ(s.headless->activation_policy(), shell::ActivationPolicy::accessory);
  shell::App app(s.headless);
  EXPECT_EQ(app.theme(), shell::Theme::dark);
  ASSERT_TRUE(app.state<session::readiness::ReadinessLatch>());
  EXPECT_FALSE(app.state<session::readiness::ReadinessLatch>()->missing_seen.load());
  EXPECT_EQ(identity::identity().name, "Travoline Orlumo");
  EXPECT_EQ(identity::identity().release, "travoline-orlumo@1.5.1");
}

TEST(Run, EachOwnersStandardFillsEverySlotOfItsGroup) {
  const auto c = startup::Callees::standard({"orlumo"});
  const std::vector<std::pair<const char*, bool>> slots = {
      {"process.backend", bool(c.process.backend)},
      {"process.fatal_stop", bool(c.process.fatal_stop)},
      {"process.on_blocking_pool", bool(c.process.on_blocking_pool)},
      {"process.clock", c.process.clock != nullptr},
      {"update.configure", bool(c.update.configure)},
      {"update.start", bool(c.update.start)},
      {"preferences.sends_reports_at_launch", bool(c.preferences.sends_reports_at_launch)},
      {"preferences.load", bool(c.preferences.load)},
      {"preferences.appearance", bool(c.preferences.appearance)},
      {"report.crash_address", bool(c.report.crash_address)},
      {"report.write_crash_logs", bool(c.report.write_crash_logs)},
      {"report.since_last_launch", bool(c.report.since_last_launch)},
      {"capture.permission_state", bool(c.capture.permission_state)},
      {"capture.load_target", bool(c.capture.load_target)},
      {"capture.follow_displays", bool(c.capture.follow_displays)},
      {"capture.warm_up_ocr", bool(c.capture.warm_up_ocr)},
      {"shell.single_instance", bool(c.shell.single_instance)},
      {"shell.opener", bool(c.shell.opener)},
      {"shell.updater", bool(c.shell.updater)},
      {"shell.global_shortcut", bool(c.shell.global_shortcut)},
      {"menus.context_menus", bool(c.menus.context_menus)},
      {"menus.build", bool(c.menus.build)},
      {"menus.on_menu", bool(c.menus.on_menu)},
      {"language.start", bool(c.language.start)},
      {"language.plugin", bool(c.language.plugin)},
      {"commands.core", bool(c.commands.core)},
      {"setup.under_way", bool(c.setup.under_way)},
      {"setup.mark_under_way", bool(c.setup.mark_under_way)},
      {"setup.show", bool(c.setup.show)},
      {"setup.come_forward", bool(c.setup.come_forward)},
      {"session.reopen_at_launch", bool(c.session.reopen_at_launch)},
      {"session.on_exit", bool(c.session.on_exit)},
      {"panels.load_outline", bool(c.panels.load_outline)},
      {"panels.overlay_install", bool(c.panels.overlay_install)},
      {"panels.flyout_install", bool(c.panels.flyout_install)},
      {"panels.build", bool(c.panels.build)},
      {"panels.tray_install", bool(c.panels.tray_install)},
      {"panels.home_settle", bool(c.panels.home_settle)},
      {"panels.home_open", bool(c.panels.home_open)},
      {"panels.bring_forward", bool(c.panels.bring_forward)},
      {"settings.open_at_login", bool(c.settings.open_at_login)},
      {"settings.paint_background", bool(c.settings.paint_background)},
      {"settings.refresh_login_item", bool(c.settings.refresh_login_item)},
      {"shortcut.register_shortcuts", bool(c.shortcut.register_shortcuts)},
      {"launch.start_watch", bool(c.launch.start_watch)},
      {"serve_frame", bool(c.serve_frame)},
      {"serve_thumbnail", bool(c.serve_thumbnail)},
      {"serve_shot", bool(c.serve_shot)},
  };
  for (const auto& [slot, filled] : slots) EXPECT_TRUE(filled) << slot;
  EXPECT_EQ(c.process.arguments, std::vector<std::string>{"orlumo"});
  EXPECT_EQ(c.windows.hooks.size(), 11u);
  for (const auto& hook : c.windows.hooks) EXPECT_TRUE(hook);
}

TEST(Run, ATrayFailureStopsStartUpAndAHomePanelFailureDoesNot) {
  Start s;
  s.with.panels.build = [](shell::App&, const panel::PanelSpec&) -> std::expected<shell::Window, std::string> {
    return std::unexpected("no panel");
  };
  s.with.panels.tray_install = [&](shell::App&) -> std::expected<void, std::string> {
    s.log.push_back("tray::install");
    return std::unexpected("no status bar");
  };
  auto outcome = s.go();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->code, 1);
  EXPECT_EQ(s.fatal, std::vector<std::string>{"Failed to setup app: no status bar"});
  EXPECT_EQ(s.headless->created_windows(), (std::vector<std::string>{"main", "settings"}));
  EXPECT_EQ(std::ranges::count(s.log, "shortcut::register"), 1) << "the start went on past the home panel";
  EXPECT_EQ(std::ranges::count(s.log, "links.ready"), 0) << "nothing after the tray";
}

TEST(Run, AShellThatCannotBeBuiltStopsWithTheProductsName) {
  Start s;
  s.with.shell.single_instance = [](shell::single_instance::Callback) {
    return shell::Plugin{
        "single-instance",
        std::nullopt,
        [](shell::App&) -> std::expected<void, shell::BuildError> {
          return std::unexpected(shell::BuildError{shell::BuildError::Kind::failed, "no display"});
        },
        {}};
  };
  auto outcome = s.go();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(s.fatal, std::vector<std::string>{"Travoline Orlumo could not be built: no display"});
}

TEST(Run, ReportsOffInThePreferencesStartNoCrashClient) {
  struct Case {
    const char* meaning;
    const char* preferences;  // null: no file
    bool client;
  };
  for (const Case& c : std::vector<Case>{
           {"reports off", R"({"reportsOff": true})", false},
           {"reports on", R"({"reportsOff": false})", true},
           {"no file", nullptr, true},
           {"an unreadable file", "{not json", true},
       }) {
    Start s;
    auto data = s.dir / "xdg";
    std::filesystem::create_directories(data / "com.example.orlumo");
    if (c.preferences) std::ofstream(data / "com.example.orlumo" / "preferences.json") << c.preferences;
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    s.with.preferences.sends_reports_at_launch = preferences::sends_reports_at_launch;
    s.with.report.crash_address = [] {
      return std::string("  https://0123456789abcdef0123456789abcdef@reports.example.net/1 ");
    };
    s.go();
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(report::ALLOWED.load(), c.client) << c.meaning;
    EXPECT_EQ(report::client_starts(), c.client ? 1 : 0) << c.meaning;
    EXPECT_EQ(report::CLIENT.load() != nullptr, c.client) << c.meaning;
    if (c.client) {
      EXPECT_EQ(report::CLIENT.load()->options().address->host, "reports.example.net") << c.meaning;
    }
  }
}

using base::test_files::CountedReads;

TEST(Run, StartUpReadsThePreferencesFileOnce) {
  capture::permissions::set_permission_state({true, true});
  Start s;
  const auto file = s.use_preferences_file();
  std::ofstream(file)
      << R"({"reportsOff": true, "language": "fr", "appearance": "dark", "railShown": false})";
  CountedReads counted(file);
  s.go();
  EXPECT_EQ(counted.opens, 1);
  EXPECT_FALSE(report::ALLOWED.load()) << "the reports";
  EXPECT_EQ(language::IN_USE.get(), language::Language::fr) << "the language";
  EXPECT_FALSE(preferences::current().railShown) << "the held record";
  EXPECT_EQ(shell::App(s.headless).theme(), shell::Theme::dark) << "the theme";
}

TEST(Run, OddPreferencesFilesStartWithTheDefaultsAndStayAsTheyWere) {
  struct Case {
    const char* meaning;
    void (*make)(const std::filesystem::path&);
  };
  for (const Case& c : std::vector<Case>{
           {"a FIFO nobody writes to",
            [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
           {"a link to an endless device",
            [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); }},
           {"a sparse file of a gigabyte",
            [](const std::filesystem::path& p) {
              const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
              ASSERT_GE(fd, 0);
              ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
              ::close(fd);
            }},
       }) {
    Start s;
    const auto file = s.use_preferences_file();
    c.make(file);
    struct stat before {};
    ASSERT_EQ(::lstat(file.c_str(), &before), 0) << c.meaning;
    {
      CountedReads counted(file);
      EXPECT_FALSE(s.go().has_value()) << c.meaning << ": the loop runs";
      EXPECT_EQ(counted.reads, 0) << c.meaning << ": no byte taken";
    }
    EXPECT_TRUE(report::ALLOWED.load()) << c.meaning;
    EXPECT_EQ(preferences::current(), preferences::Preferences::defaults()) << c.meaning;
    EXPECT_EQ(shell::App(s.headless).theme(), std::nullopt) << c.meaning;
    struct stat after {};
    ASSERT_EQ(::lstat(file.c_str(), &after), 0) << c.meaning;
    EXPECT_EQ(after.st_ino, before.st_ino) << c.meaning;
    EXPECT_EQ(after.st_size, before.st_size) << c.meaning;
    EXPECT_EQ(after.st_mode, before.st_mode) << c.meaning;
  }
}

TEST(Run, AnEmptyOrUnreadableCrashAddressStartsNoClient) {
  for (std::string address : {"", "   ", "not an address", "https://"}) {
    Start s;
    s.with.report.crash_address = [address] { return address; };
    s.go();
    EXPECT_EQ(report::CLIENT.load(), nullptr) << address;
    EXPECT_TRUE(s.fatal.empty());
  }
}

TEST(Run, ArgumentsOtherThanAtLoginDoNotChangeTheOrder) {
  Start plain;
  plain.go();
  Start other;
  other.arguments = {"orlumo", "--verbose", "x"};
  other.with.process.arguments = other.arguments;
  other.go();
  EXPECT_EQ(plain.log, other.log);
}

// As a system hands over what it opens the program with while it is still launching: the links
// hold them when the launch asks which surface to show, and read them once ready.
TEST(Run, FilesGivenAtLaunchReachTheLinksBeforeTheLaunchChoosesItsSurface) {
  Start s;
  std::filesystem::create_directories(s.dir);
  std::ofstream(s.dir / "g.pqz") << "x";
  s.arguments = {"orlumo", (s.dir / "g.pqz").string()};
  s.with.process.arguments = s.arguments;
  s.go();
  auto at = [&](const std::string& line) { return std::ranges::find(s.log, line) - s.log.begin(); };
  const auto opened = at("links.opened file://" + (s.dir / "g.pqz").string());
  ASSERT_LT(opened, static_cast<std::ptrdiff_t>(s.log.size()));
  EXPECT_LT(opened, at("links.chooses_surface"));
  EXPECT_LT(opened, at("links.ready"));
  EXPECT_EQ(std::ranges::count(s.log, "links.opened file://" + (s.dir / "g.pqz").string()), 1);
}

TEST(Run, ExitRunsTheExitPathOnce) {
  Start s;
  s.go();
  s.log.clear();
  shell::App app(s.headless);
  app.exit(0);
  app.exit(0);
  s.headless->pump();
  EXPECT_EQ(s.log, Log{"session::recording::on_exit"});
  ASSERT_TRUE(s.headless->outcome());
  EXPECT_EQ(s.headless->outcome()->code, 0);
}

TEST(Run, ExitRunsTheApplicationsCleanUpAfterTheSessions) {
  Start s;
  auto host = host::Host::none();
  host.on_exit = [&s] { s.log.push_back("host.on_exit"); };
  ASSERT_TRUE(host::install(std::move(host)));
  s.go();
  s.log.clear();
  shell::App app(s.headless);
  app.exit(0);
  s.headless->pump();
  EXPECT_EQ(s.log, (Log{"session::recording::on_exit", "host.on_exit"}));
  host::host_seam().reset();
}

TEST(Run, ReopenFollowsTheLaunchMode) {
  struct Case {
    const char* meaning;
    bool is_set_up;
    bool dock_window_open;
    Log expected;
  };
  for (const Case& c : std::vector<Case>{
           {"a Dock window is open", true, true, {"dock::bring_forward"}},
           {"normal, nothing open", true, false, {"dock::bring_forward", "home::open"}},
           {"setup, nothing open", false, false, {"dock::bring_forward", "setup::show"}},
       }) {
    Start s;
    s.is_set_up = c.is_set_up;
    s.with.panels.bring_forward = [&s, open = c.dock_window_open](shell::App&) {
      s.log.push_back("dock::bring_forward");
      return open;
    };
    s.go();
    s.log.clear();
    s.headless->fire_run_event(shell::RunEvent{shell::RunEvent::Kind::reopen, {}, 0});
    EXPECT_EQ(s.log, c.expected) << c.meaning;
  }
}

TEST(Run, ClosingTheCoresWindowsHidesThem) {
  Start s;
  s.with.windows = startup::Callees::Windows::standard();
  auto a = s.app();
  a.host.app_windows = {"library"};
  std::vector<std::string> hidden;
  a.host.window_hidden = [&](shell::App&, std::string_view l) { hidden.emplace_back(l); };
  run_with(std::move(a), s.with);
  shell::App app(s.headless);
  for (std::string label : {"library", "update"}) {
    shell::WindowConfig w;
    w.label = label;
    ASSERT_THAT(app.build_window(w), HoldsValue());
  }
  for (std::string label : {"main", "settings", "library", "update"}) {
    app.window(label)->show();
    s.headless->fire_window_event(label, shell::WindowEvent{shell::WindowEvent::Kind::close_requested});
    ASSERT_TRUE(app.window(label)) << label << " still exists";
    EXPECT_FALSE(app.window(label)->is_visible()) << label << " is hidden";
  }
  EXPECT_EQ(hidden, std::vector<std::string>{"library"});
}

}  // namespace
}  // namespace recorder_core

namespace recorder_core {
namespace {

TEST(Run, ASecondLaunchWithAFileReachesTheFirstAsAnOpenedUrl) {
  Start s;
  s.with.shell.single_instance = startup::Callees::Shell::standard().single_instance;
  s.go();
  std::ofstream(s.dir / "g.pqz") << "x";
  s.log.clear();

  Headless::Options o;
  o.arguments = {"orlumo", "g.pqz"};
  o.working_dir = s.dir.string();
  o.data_dir = s.dir;
  shell::Builder later;
  later.plugin(shell::single_instance::plugin([](shell::App&, std::vector<std::string>, std::string) {}));
  auto built = later.build(shell::Context{}, Headless::make(o));
  ASSERT_THAT(built, HoldsError(testing::Field(&shell::BuildError::kind,
                                               shell::BuildError::Kind::delivered_to_running)));

  ASSERT_TRUE(s.headless->wait_for_queued(1, std::chrono::seconds(10)));
  s.headless->pump();
  // The files reach the links at once; the windows come forward in the task the callback posts.
  EXPECT_EQ(s.log,
            (Log{"links.opened file://" + (s.dir / "g.pqz").string(), "dock::bring_forward", "home::open"}));
  shell::App(s.headless).exit(0);
  s.headless->pump();
}

}  // namespace
}  // namespace recorder_core

namespace recorder_core {
namespace {

TEST(Run, StartUpChecksEachWindowsGrantsFromBothTablesBeforeTheCombinedHandler) {
  static const std::vector<commands::Command> kRows = {
      {.name = "show_guide", .runs = commands::Runs::main, .windows = {"main"}, .module = "library"}};
  capture::permissions::set_permission_state({true, false});
  Start s;
  auto a = s.app();
  a = std::move(a).commands(app::Commands{{"library :: show_guide"},
                                          [](shell::App&, shell::Invocation& call) {
                                            call.responder.resolve("shown");
                                            return true;
                                          },
                                          kRows});
  run_with(std::move(a), s.with);
  auto call = [&](std::string label, std::string name) {
    return s.headless->invoke(label, std::move(name), shell::Json::object())->answer();
  };
  using shell::Answer;
  using shell::Rejection;
  EXPECT_EQ(call("main", "show_guide"), Answer(shell::Json("shown")));
  EXPECT_EQ(call("settings", "show_guide"), Answer(Rejection{"Command show_guide not allowed by ACL"}));
  EXPECT_EQ(call("main", "permission_state"),
            Answer(Rejection{"Command permission_state not allowed by ACL"}));
  auto state = call("settings", "permission_state");
  ASSERT_TRUE(state && std::holds_alternative<shell::OrderedJson>(*state));
  EXPECT_EQ(std::get<shell::OrderedJson>(*state).dump(),
            R"({"screen_recording":true,"accessibility":false})");
  EXPECT_EQ(call("settings", "fit_home"), Answer(Rejection{"Command fit_home not allowed by ACL"}));
  EXPECT_EQ(call("settings", "unknown_thing"), Answer(Rejection{"Command unknown_thing not found"}));
  capture::permissions::set_permission_state({true, true});
}

TEST(Run, TheAutomationFlagNamesTheDrivenWindowsInOrder) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {{"orlumo"}, {}},
      {{"orlumo", "--automation="}, {}},
      {{"orlumo", "--automation=home"}, {"home"}},
      {{"orlumo", "--automation=home,run-card"}, {"home", "run-card"}},
      {{"orlumo", "--automation=,home,,run-card,"}, {"home", "run-card"}},
      {{"--automation=home", "--at-login"}, {}},
      {{"orlumo", "--automation=library", "--automation=home"}, {"library"}},
  };
  for (const auto& c : cases) EXPECT_EQ(startup::automation_labels(c.arguments), c.labels) << c.arguments.back();
}

}  // namespace
}  // namespace recorder_core
