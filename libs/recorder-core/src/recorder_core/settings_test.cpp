// The Settings window over the headless shell, open at login's entry, and relaunching.
#include "recorder_core/settings.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "base/files.hpp"
#include "base/ids.hpp"
#include "base/tasks.hpp"
#include "recorder_core/capture/never.hpp"
#include "recorder_core/capture/never/platform/fake.hpp"
#include "recorder_core/commands/core.hpp"
#include "recorder_core/dock.hpp"
#include "recorder_core/host.hpp"
#include "recorder_core/identity.hpp"
#include "recorder_core/launch.hpp"
#include "recorder_core/panel.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/setup.hpp"
#include "recorder_core/shortcut.hpp"
#include "shell/autostart.hpp"
#include "shell/platform/headless.hpp"
#include "shell/platform/headless_autostart.hpp"
#include "shell/single_instance.hpp"

namespace recorder_core::settings {
namespace {

using shell::Json;
using shell::platform::Headless;
using Asked = std::vector<std::string>;

constexpr std::string_view kAppTable = R"({"$comment": "test", "sections": {
  "general": "", "recording": "", "redaction": "", "library": "", "ai": "", "permissions": "", "help": ""}})";

// A headless app with "main" and, unless left out, "settings"; the host hands in the
// application's table unless told not to.
class SettingsApp {
 public:
  explicit SettingsApp(bool app_table = true, bool with_settings = true) {
    dock::reset_for_tests();
    panel::reset_for_tests();
    sections::reset_for_tests();
    (void)take_settings_section();
    host::Host h = host::Host::none();
    if (app_table) h.settings_sections = kAppTable;
    scoped_host_.emplace(host::host_seam().scoped(std::make_shared<const host::Host>(std::move(h))));
    Headless::Options o;
    o.data_dir = dir;
    o.arguments = {"/opt/orlumo/orlumo", "--at-login", "--verbose"};
    headless = Headless::make(o);
    shell::Context c;
    c.identifier = "com.example.orlumo";
    for (std::string label : {"main", "settings"}) {
      if (label == "settings" && !with_settings) continue;
      shell::WindowConfig w;
      w.label = label;
      w.visible = false;
      c.windows.push_back(w);
    }
    shell::Builder b;
    b.invoke_handler(commands::core_handler());
    b.plugin(open_at_login());
    b.on_window_event([](const shell::Window& w, const shell::WindowEvent& e) { hide_instead_of_closing(w, e); });
    app = *b.build(std::move(c), headless);
    shell::run(*app, [this](shell::App&, const shell::RunEvent& e) {
      if (e.kind == shell::RunEvent::Kind::exit) ran.push_back("exit clean-up");
    });
    headless->clear_requests();
  }
  ~SettingsApp() {
    dock::reset_for_tests();
    panel::reset_for_tests();
    sections::reset_for_tests();
    (void)take_settings_section();
    shortcut::CAPTURING = false;
    session::recording::PHASE = session::recording::Phase::idle;
    session::recording::COUNTING_IN = false;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  std::optional<shell::Answer> call(std::string_view from, std::string command, Json args = Json::object()) {
    auto answer = headless->invoke(from, std::move(command), std::move(args))->answer();
    headless->pump();
    return answer;
  }
  Asked of(std::string_view label) {
    Asked out;
    const std::string prefix = std::string(label) + " ";
    for (auto& r : headless->requests())
      if (r.starts_with(prefix)) out.push_back(r.substr(prefix.size()));
    return out;
  }
  Asked policies() {
    Asked out;
    for (auto& r : headless->requests())
      if (r.starts_with("policy ")) out.push_back(r.substr(7));
    return out;
  }
  std::size_t section_events() {
    std::size_t n = 0;
    for (auto& e : headless->events_of("settings"))
      if (e.event == "settings://section" && e.payload.is_null()) ++n;
    return n;
  }

  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("settings-" + base::ids::random_id());
  base::tasks::Runtime runtime{base::tasks::Mode::inline_};
  base::Seam<base::tasks::Runtime>::Scoped scoped_runtime = base::tasks::runtime_seam().scoped(runtime);
  std::shared_ptr<Headless> headless;
  std::optional<shell::App> app;
  Asked ran;

 private:
  std::optional<base::Seam<const host::Host>::Scoped> scoped_host_;
};

const shell::Answer kNull = shell::Answer(Json(nullptr));

shell::Answer refused(std::string why) {
  return shell::Answer(shell::Rejection{Json("invalid args `section` for command `open_settings`: " + why)});
}

TEST(OpenSettings, ASectionIsOpenedOnlyWhenTheTableInForceNamesIt) {
  const Asked shown{"unminimize", "show", "focus"};
  struct Case {
    const char* meaning;
    bool app_table;
    std::optional<Json> args;  // none: no argument at all
    shell::Answer answer;
    std::optional<std::string> taken;  // the section the page then takes
  };
  for (const Case& c : std::vector<Case>{
           {"a block of a section, not a section", true, Json{{"section", "library-server"}},
            refused("not a section of Settings"), std::nullopt},
           {"a number: the wrong type", true, Json{{"section", 3}},
            refused("invalid type: integer `3`, expected a string"), std::nullopt},
           {"null: where the page last was", true, Json{{"section", nullptr}}, kNull, std::nullopt},
           {"absent: the same", true, std::nullopt, kNull, std::nullopt},
           {"names are case-sensitive", true, Json{{"section", "General"}}, refused("not a section of Settings"),
            std::nullopt},
           {"an application section", true, Json{{"section", "library"}}, kNull, "library"},
           {"the recorder's own table has no library", false, Json{{"section", "library"}},
            refused("not a section of Settings"), std::nullopt},
           {"nor an AI section", false, Json{{"section", "ai"}}, refused("not a section of Settings"), std::nullopt},
           {"but it has general", false, Json{{"section", "general"}}, kNull, "general"},
       }) {
    SettingsApp s(c.app_table);
    EXPECT_EQ(s.call("main", "open_settings", c.args.value_or(Json::object())), c.answer) << c.meaning;
    const bool accepted = c.answer == kNull;
    EXPECT_EQ(s.of("settings"), accepted ? shown : Asked{}) << c.meaning << ": untouched on refusal";
    EXPECT_EQ(s.section_events(), c.taken ? 1u : 0u) << c.meaning;
    EXPECT_EQ(s.call("settings", "take_settings_section"), shell::Answer(c.taken ? Json(*c.taken) : Json(nullptr)))
        << c.meaning;
  }
}

TEST(OpenSettings, TheLaterOfTwoSectionsIsTakenOnce) {
  SettingsApp s;
  show_at(*s.app, *Section::named("redaction"));
  show_at(*s.app, *Section::named("help"));
  EXPECT_EQ(s.section_events(), 2u);
  EXPECT_EQ(s.call("settings", "take_settings_section"), shell::Answer(Json("help")));
  EXPECT_EQ(s.call("settings", "take_settings_section"), kNull);
}

TEST(SettingsWindow, ShowHideAndCloseAreOrderedCalls) {
  SettingsApp s;
  capture::never::platform::FakeApps apps;
  auto scoped_apps = capture::never::platform::apps_seam().scoped(apps);
  apps.set_panel(capture::never::platform::FakeApps::Panel::stays_open);

  show(*s.app);
  show(*s.app);
  EXPECT_EQ(s.of("settings"), (Asked{"unminimize", "show", "focus", "unminimize", "show", "focus"}));
  auto built = s.headless->created_windows();
  EXPECT_EQ(std::count(built.begin(), built.end(), "pane-card"), 1) << "the pane card is built once";
  EXPECT_EQ(s.policies(), (Asked{"regular", "regular"})) << "the Dock icon before each showing";

  struct Case {
    const char* meaning;
    std::function<void(SettingsApp&)> hide_it;
    bool picker_closed;
  };
  for (const Case& c : std::vector<Case>{
           {"hide closes the app picker", [](SettingsApp& a) { hide(*a.app); }, true},
           {"the close button does not",
            [](SettingsApp& a) {
              a.headless->fire_window_event("settings", shell::WindowEvent{shell::WindowEvent::Kind::close_requested});
            },
            false},
       }) {
    show(*s.app);
    s.headless->clear_requests();
    auto sender = std::make_shared<std::promise<std::vector<std::string>>>();
    auto picked = sender->get_future();
    capture::never::picker::show(*s.app, sender);
    sender.reset();
    shortcut::CAPTURING = true;
    c.hide_it(s);
    s.headless->pump();
    EXPECT_EQ(s.of("settings"), (Asked{"hide"})) << c.meaning;
    EXPECT_FALSE(shortcut::CAPTURING) << c.meaning << ": the shortcuts work again";
    EXPECT_EQ(s.policies(), (Asked{"accessory"})) << c.meaning << ": the Dock icon goes";
    EXPECT_EQ(picked.wait_for(std::chrono::seconds(0)) == std::future_status::ready, c.picker_closed) << c.meaning;
    capture::never::picker::close();
  }
  EXPECT_TRUE(s.app->window("settings").has_value()) << "closing only hides";
}

TEST(SettingsWindow, WithoutTheWindowASectionIsStillStoredAndTold) {
  SettingsApp s(true, false);
  show_at(*s.app, *Section::named("library"));
  hide(*s.app);
  EXPECT_TRUE(s.headless->requests().empty());
  EXPECT_EQ(take_settings_section(), Section::named("library"));
}

// ---- Open at login

TEST(LoginItem, TheEntryReadsOnOnlyAsAnEntryThatIsNeitherHiddenNorSwitchedOff) {
  auto dir = std::filesystem::temp_directory_path() / ("login-" + base::ids::random_id());
  std::filesystem::create_directories(dir);
  struct Case {
    const char* meaning;
    std::optional<std::string> text;  // none: no file
    LoginItem state;
  };
  for (const Case& c : std::vector<Case>{
           {"missing", std::nullopt, LoginItem::off},
           {"plain", "[Desktop Entry]\nType=Application\nExec=/opt/o --at-login\n", LoginItem::on},
           {"hidden", "[Desktop Entry]\nType=Application\nHidden=true\nExec=/opt/o\n", LoginItem::off},
           {"switched off for GNOME", "[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", LoginItem::off},
           {"garbage", "\x89PNG\r\n\x1a\n\xff", LoginItem::off},
           {"no entry group", "Exec=/opt/o\n", LoginItem::off},
       }) {
    auto path = dir / "com.example.orlumo.desktop";
    std::filesystem::remove(path);
    if (c.text) {
      ASSERT_TRUE(base::files::write_whole(path, *c.text).has_value());
    }
    EXPECT_EQ(login_item_state(path), c.state) << c.meaning;
  }
  std::filesystem::remove_all(dir);
}

TEST(LoginItem, OnlyThisProgramsEntryWithOtherArgumentsIsWrittenAgain) {
  const std::vector<std::string> args{"/opt/my apps/orlumo", "--at-login"};
  const std::string exe = "\"/opt/my apps/orlumo\"";
  struct Case {
    const char* meaning;
    LoginItem state;
    std::optional<std::string> text;
    bool again;
  };
  for (const Case& c : std::vector<Case>{
           {"only the executable: rewritten with --at-login", LoginItem::on, "[Desktop Entry]\nExec=" + exe + "\n", true},
           {"already current", LoginItem::on, "[Desktop Entry]\nExec=" + exe + " --at-login\n", false},
           {"an extra argument: rewritten", LoginItem::on, "[Desktop Entry]\nExec=" + exe + " --at-login --x\n", true},
           {"another executable: left alone", LoginItem::on, "[Desktop Entry]\nExec=/usr/bin/orlumo\n", false},
           {"an unescaped copy of the path is another program's", LoginItem::on,
            "[Desktop Entry]\nExec=/opt/my apps/orlumo\n", false},
           {"a longer path that starts alike", LoginItem::on, "[Desktop Entry]\nExec=" + exe + "2\n", false},
           {"off: never", LoginItem::off, "[Desktop Entry]\nExec=" + exe + "\n", false},
           {"no text: never", LoginItem::on, std::nullopt, false},
       }) {
    EXPECT_EQ(needs_writing_again(c.state, c.text, args), c.again) << c.meaning;
  }
  EXPECT_FALSE(needs_writing_again(LoginItem::on, "Exec=x", {})) << "no arguments expected";
}

TEST(LoginItem, TheStateCommandAndTheRepairReadTheEntryInTheConfigFolder) {
  identity::reset_for_tests();
  shell::Context context;
  context.identifier = "com.example.orlumo";
  identity::install(context);
  SettingsApp s;
  auto service = std::make_shared<shell::platform::HeadlessAutostart>();
  auto scoped = shell::autostart::autostart_seam().scoped(service);
  auto config = s.dir / "config";
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  auto entry = config / "autostart" / "com.example.orlumo.desktop";
  EXPECT_EQ(login_item_plist(), entry);
  EXPECT_EQ(s.call("settings", "open_at_login_state"), shell::Answer(Json("off")));

  auto exe = launch::executable();
  ASSERT_TRUE(exe);
  std::filesystem::create_directories(entry.parent_path());
  ASSERT_TRUE(base::files::write_whole(entry, "[Desktop Entry]\nExec=" + *shell::autostart::exec_value({exe->string()}) + "\n"));
  EXPECT_EQ(s.call("settings", "open_at_login_state"), shell::Answer(Json("on")));
  refresh_login_item(*s.app);
  EXPECT_EQ(service->enabled(), (std::vector<shell::autostart::Item>{{"com.example.orlumo", {"--at-login"}}}))
      << "an entry of this program without --at-login is written again";
  ::unsetenv("XDG_CONFIG_HOME");
  identity::reset_for_tests();
}

// ---- Relaunch

TEST(Relaunch, TheNewProcessDropsOnlyTheStartAtLogin) {
  struct Case {
    std::vector<std::string> args, next;
  };
  for (const Case& c : std::vector<Case>{
           {{"/opt/o"}, {"/opt/o"}},
           {{"/opt/o", "--at-login"}, {"/opt/o"}},
           {{"/opt/o", "a", "--at-login", "b", "--at-login"}, {"/opt/o", "a", "b"}},
           {{"--at-login", "--at-login"}, {"--at-login"}},
           {{}, {}},
       }) {
    EXPECT_EQ(launch::relaunch_args(c.args), c.next);
  }
}

TEST(Relaunch, RestartIsRefusedWhileARecordingIsUnderWay) {
  using session::recording::Phase;
  struct Case {
    const char* meaning;
    Phase phase;
    bool counting_in;
  };
  for (const Case& c : std::vector<Case>{{"during the count-in", Phase::idle, true},
                                         {"while recording", Phase::recording, false}}) {
    SettingsApp s;
    setup::mark_under_way(*s.app);
    session::recording::PHASE = c.phase;
    session::recording::COUNTING_IN = c.counting_in;
    EXPECT_EQ(s.call("settings", "restart_app"), shell::Answer(shell::Rejection{Json("recordingUnderWay")})) << c.meaning;
    EXPECT_TRUE(setup::under_way(*s.app)) << c.meaning << ": the marker is kept";
    EXPECT_FALSE(s.headless->outcome()) << c.meaning;
  }
}

TEST(Relaunch, RestartEndsTheLoopAndStartsTheResolvedProgramAgain) {
  SettingsApp s;
  session::recording::PHASE = session::recording::Phase::stopped;
  setup::mark_under_way(*s.app);
  auto socket = shell::single_instance::socket_path(*s.app);
  ASSERT_TRUE(socket && *socket);
  ASSERT_TRUE(base::files::write_whole(**socket, ""));

  EXPECT_EQ(s.call("settings", "restart_app"), kNull);
  s.headless->pump();
  EXPECT_FALSE(std::filesystem::exists(**socket)) << "the instance socket is gone";
  EXPECT_FALSE(setup::under_way(*s.app)) << "the setup marker is removed";
  ASSERT_TRUE(s.headless->outcome());
  EXPECT_TRUE(s.headless->outcome()->restart);
  EXPECT_EQ(s.ran, Asked{"exit clean-up"});

  std::vector<std::pair<std::string, std::vector<std::string>>> started;
  auto saved = launch::exec_seam();
  launch::exec_seam() = [&started](const std::filesystem::path& program, const std::vector<std::string>& args) {
    started.emplace_back(program.string(), args);
    return ENOENT;
  };
  EXPECT_FALSE(launch::exec_again(s.app->arguments())) << "a failed start is answered, and logged";
  launch::exec_seam() = saved;
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].first, launch::executable()->string()) << "the path resolved at start-up";
  EXPECT_EQ(started[0].second, (std::vector<std::string>{"/opt/orlumo/orlumo", "--verbose"}));
}

}  // namespace
}  // namespace recorder_core::settings
