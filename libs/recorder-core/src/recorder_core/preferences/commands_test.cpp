#include "recorder_core/preferences/commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/files.hpp"
#include "base/ids.hpp"
#include "base/tasks.hpp"
#include "recorder_core/capture/permissions.hpp"
#include "recorder_core/commands/core.hpp"
#include "recorder_core/grant_trip.hpp"
#include "recorder_core/language/view.hpp"
#include "recorder_core/preferences/preferences.hpp"
#include "recorder_core/report.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/troubleshoot.hpp"
#include "recorder_core/troubleshoot/platform/fake.hpp"
#include "shell/platform/headless.hpp"

namespace recorder_core::preferences {
namespace {

using shell::Answer;
using shell::Json;
using shell::Rejection;
using shell::platform::Headless;

// The core's commands over a headless shell whose data folder is a fresh temporary one.
struct Settings {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("cmds-" + base::ids::random_id());
  std::filesystem::path file = dir / "preferences.json";
  base::tasks::Runtime runtime{base::tasks::Mode::inline_};
  base::Seam<base::tasks::Runtime>::Scoped scoped_runtime = base::tasks::runtime_seam().scoped(runtime);
  std::shared_ptr<Headless> headless;
  std::optional<shell::App> app;
  std::shared_ptr<troubleshoot::platform::FakeGrantResetter> resetter =
      std::make_shared<troubleshoot::platform::FakeGrantResetter>();
  base::Seam<troubleshoot::platform::GrantResetter>::Scoped scoped_resetter =
      troubleshoot::platform::resetter_seam().scoped(resetter);

  explicit Settings(bool data_folder = true, std::string identifier = "com.example.orlumo") {
    reset_for_tests();
    report::reset_for_tests();
    grant_trip::reset_for_tests();
    language::IN_USE.reset_for_tests();
    capture::permissions::set_listen_event_granted(true);
    Headless::Options o;
    if (data_folder) o.data_dir = dir;
    headless = Headless::make(o);
    shell::Builder b;
    b.invoke_handler(commands::core_handler());
    shell::Context c;
    c.identifier = std::move(identifier);
    shell::WindowConfig w;
    w.label = "settings";
    w.visible = false;
    c.windows = {w};
    app = *b.build(std::move(c), headless);
    shell::run(*app, [](shell::App&, const shell::RunEvent&) {});
  }
  ~Settings() {
    report::reset_for_tests();
    grant_trip::reset_for_tests();
    reset_for_tests();
    session::recording::COUNTING_IN = false;
    session::recording::PHASE = session::recording::Phase::idle;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // The answer as compact JSON text, a rejection as "!" and its JSON.
  std::string call(std::string name, Json args = Json::object()) {
    auto a = headless->invoke("settings", std::move(name), std::move(args))->answer();
    if (!a) return "<no answer>";
    if (auto* r = std::get_if<Rejection>(&*a)) return "!" + r->value.dump();
    if (auto* j = std::get_if<Json>(&*a)) return j->dump();
    if (auto* o = std::get_if<shell::OrderedJson>(&*a)) return o->dump();
    return "<bytes>";
  }
};

// The crash-report address "set_crash_reports" starts its client for.
auto address(std::string at) { return report::address_seam().scoped(std::make_shared<std::string>(std::move(at))); }

// Makes every rename fail while it lives.
struct SaveFails {
  base::files::HookedFs fs{
      [](base::files::Op op, std::string_view) { return op == base::files::Op::rename ? EIO : 0; }};
  base::Seam<base::files::Fs>::Scoped scope = base::files::fs_seam().scoped(fs);
};

TEST(PreferenceCommands, ReadersOnAFirstLaunch) {
  Settings s;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"crash_reports", "true"},
      {"automatic_updates", "true"},
      {"rail_shown", "true"},
      {"data_masking", "false"},
      {"app_appearance", "\"system\""},
      {"unblurred_kinds", "[]"},
      {"shortcut_steps", R"({"on":false,"granted":true})"},
  };
  for (auto& [command, answer] : cases) EXPECT_EQ(s.call(command), answer) << command;
  std::filesystem::create_directories(s.dir);
  std::ofstream(s.file) << R"({"reportsOff": true, "updatesOff": true})";
  load(*s.app);
  EXPECT_EQ(s.call("crash_reports"), "false");
  EXPECT_EQ(s.call("automatic_updates"), "false");
}

TEST(PreferenceCommands, CrashReports) {
  struct Case {
    const char* meaning;
    bool save_fails;
    bool on;
    bool allowed_before;
    std::string answer;
    bool allowed_after;
    int starts;
  };
  const std::vector<Case> cases = {
      {"save fails: flag and client untouched", true, true, false, R"(!"notWritten")", false, 0},
      {"on starts the client once", false, true, false, "null", true, 1},
      {"off clears the flag", false, false, true, "null", false, 0},
  };
  for (const Case& c : cases) {
    Settings s;
    auto scoped = address(" https://0123456789abcdef0123456789abcdef@reports.example.net/1 ");
    report::ALLOWED = c.allowed_before;
    {
      std::optional<SaveFails> fails;
      if (c.save_fails) fails.emplace();
      EXPECT_EQ(s.call("set_crash_reports", {{"on", c.on}}), c.answer) << c.meaning;
    }
    EXPECT_EQ(report::ALLOWED.load(), c.allowed_after) << c.meaning;
    EXPECT_EQ(report::client_starts(), c.starts) << c.meaning;
    EXPECT_EQ(s.call("crash_reports"), c.save_fails ? "true" : (c.on ? "true" : "false")) << c.meaning;
    if (c.on && !c.save_fails) {
      EXPECT_EQ(s.call("set_crash_reports", {{"on", true}}), "null");
      EXPECT_EQ(report::client_starts(), 1) << "a running client is not started again";
    }
  }
}

TEST(PreferenceCommands, AnEmptyOrUnparsableCrashAddressStartsNoClient) {
  for (std::string text : {"", "  ", "reports.example.net", "https://key@reports.example.net/1"}) {
    Settings s;
    auto scoped = address(text);
    EXPECT_EQ(s.call("set_crash_reports", {{"on", true}}), "null");
    EXPECT_TRUE(report::ALLOWED.load());
    EXPECT_EQ(report::client_starts(), 0) << '"' << text << '"';
  }
}

TEST(PreferenceCommands, DataMaskingAndUpdatesKeepTheOldValueWhenTheSaveFails) {
  for (std::string what : {"data_masking", "automatic_updates"}) {
    Settings s;
    const std::string before = s.call(what);
    {
      SaveFails fails;
      EXPECT_EQ(s.call("set_" + what, {{"on", before != "true"}}), R"(!"notWritten")") << what;
    }
    EXPECT_EQ(s.call(what), before) << what;
    EXPECT_FALSE(std::filesystem::exists(s.file)) << what;
    EXPECT_EQ(s.call("set_" + what, {{"on", before != "true"}}), "null") << what;
    EXPECT_NE(s.call(what), before) << what;
  }
}

TEST(PreferenceCommands, NoDataFolderIsNotWritten) {
  Settings s(false);
  EXPECT_EQ(s.call("set_data_masking", {{"on", true}}), R"(!"notWritten")");
  EXPECT_EQ(s.call("data_masking"), "false");
}

TEST(PreferenceCommands, ShortcutSteps) {
  Settings s;
  EXPECT_EQ(s.call("set_shortcut_steps", {{"on", true}}), R"({"on":true,"granted":true})");
  EXPECT_EQ(capture::permissions::listen_event_requests(), 1) << "on requests the permission";
  EXPECT_TRUE(s.resetter->calls.empty());

  capture::permissions::set_listen_event_granted(false);  // what the reset leaves
  EXPECT_EQ(s.call("set_shortcut_steps", {{"on", false}}), R"({"on":false,"granted":false})");
  using Calls = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(s.resetter->calls, (Calls{{"ListenEvent", "com.example.orlumo"}}));
  EXPECT_EQ(capture::permissions::listen_event_requests(), 0);
  EXPECT_FALSE(read(s.file).shortcutSteps);

  SaveFails fails;
  EXPECT_EQ(s.call("set_shortcut_steps", {{"on", true}}), R"({"on":true,"granted":false})")
      << "never refused: the value holds for this run";
}

TEST(PreferenceCommands, UnblurredKindsKeepTheSwitchOrder) {
  Settings s;
  using capture::redact::MarkKind;
  for (MarkKind kind : {MarkKind::card, MarkKind::email})
    change_kept(*s.app, [kind](Preferences& p) { p.unblurred = p.unblurred.with(kind, false); });
  EXPECT_EQ(s.call("unblurred_kinds"), R"(["email","card"])");
}

TEST(PreferenceCommands, AppLanguage) {
  Settings s;
  language::IN_USE.set(language::Language::en);
  const std::string view = s.call("set_app_language", {{"chosen", "de"}});
  EXPECT_TRUE(view.starts_with(R"({"chosen":"de","inUse":"en","system":")")) << view;
  EXPECT_TRUE(view.ends_with(R"(","next":"de"})")) << view;
  EXPECT_EQ(language::IN_USE.get(), language::Language::en) << "in use kept";
  EXPECT_EQ(read(s.file).language, language::AppLanguage::de);
  EXPECT_EQ(s.call("app_language"), view);

  EXPECT_EQ(s.call("set_app_language", {{"chosen", "pt"}}),
            "!\"invalid args `chosen` for command `set_app_language`: unknown variant `pt`, expected one of "
            "`system`, `en`, `de`, `fr`, `es`, `it`\"");
  EXPECT_EQ(read(s.file).language, language::AppLanguage::de) << "nothing saved";
}

TEST(ResetPermissions, Outcomes) {
  using Calls = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* meaning;
    bool counting_in;
    std::string identifier;
    std::optional<troubleshoot::platform::Ran> accessibility;  // scripted; none: status 0
    std::string answer;
    Calls calls;
    bool screen_flags, accessibility_flags;
  };
  const std::string id = "com.example.orlumo";
  const std::vector<Case> cases = {
      {"count-in under way", true, id, {}, R"(!"recordingUnderWay")", {}, false, false},
      {"Accessibility fails",
       false,
       id,
       troubleshoot::platform::Ran(1),
       R"(!"failed")",
       {{"ScreenCapture", id}, {"Accessibility", id}},
       true,
       false},
      {"Accessibility cannot start",
       false,
       id,
       std::unexpected(troubleshoot::platform::CouldNotStart{}),
       R"(!"failed")",
       {{"ScreenCapture", id}, {"Accessibility", id}},
       true,
       false},
      {"blank identifier", false, " \t", {}, R"(!"failed")", {}, false, false},
      {"both ok", false, id, {}, "null", {{"ScreenCapture", id}, {"Accessibility", id}}, true, true},
  };
  for (const Case& c : cases) {
    Settings s(true, c.identifier);
    session::recording::COUNTING_IN = c.counting_in;
    if (c.accessibility) s.resetter->answers.emplace("Accessibility", *c.accessibility);
    EXPECT_EQ(s.call("reset_permissions"), c.answer) << c.meaning;
    EXPECT_EQ(s.resetter->calls, c.calls) << c.meaning;
    EXPECT_EQ(grant_trip::RESET_HERE[0].load(), c.screen_flags) << c.meaning;
    EXPECT_EQ(grant_trip::CLEARED[0].load(), c.screen_flags) << c.meaning;
    EXPECT_EQ(grant_trip::RESET_HERE[1].load(), c.accessibility_flags) << c.meaning;
    EXPECT_EQ(grant_trip::CLEARED[1].load(), c.accessibility_flags) << c.meaning;
  }
}

TEST(ResetPermissions, WhileRecordingAndOneGrant) {
  Settings s;
  session::recording::PHASE = session::recording::Phase::recording;
  EXPECT_EQ(s.call("reset_permissions"), R"(!"recordingUnderWay")");
  EXPECT_TRUE(troubleshoot::reset_grant("com.example.orlumo", true)) << "never refused for a recording";
  s.resetter->answers.emplace("ScreenCapture", troubleshoot::platform::Ran(2));
  EXPECT_FALSE(troubleshoot::reset_grant("com.example.orlumo", false));
  EXPECT_FALSE(troubleshoot::reset_grant("  ", true));
  using Calls = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(s.resetter->calls,
            (Calls{{"Accessibility", "com.example.orlumo"}, {"ScreenCapture", "com.example.orlumo"}}));
  EXPECT_FALSE(grant_trip::RESET_HERE[1].load()) << "reset_grant sets no flags";
}

TEST(ResetPermissions, LinuxResetsSucceedWithoutRunningAnything) {
  auto linux_resetter = troubleshoot::platform::host_resetter();
  EXPECT_EQ(linux_resetter->reset("ScreenCapture", "com.example.orlumo"), troubleshoot::platform::Ran(0));
}

// "set_kind_blurred" with its two arguments.
std::string blur(Settings& s, Json kind, Json blurred) {
  return s.call("set_kind_blurred", Json{{"kind", std::move(kind)}, {"blurred", std::move(blurred)}});
}

TEST(SetKindBlurred, FlipsOneSwitchAndSavesIt) {
  Settings s;
  EXPECT_EQ(blur(s, "phone", false), R"(["phone"])");
  EXPECT_EQ(s.call("unblurred_kinds"), R"(["phone"])");
  EXPECT_EQ(blur(s, Json{{"address", nullptr}}, false), R"(["phone","address"])");
  EXPECT_EQ(blur(s, "email", false), R"(["email","phone","address"])");
  EXPECT_EQ(blur(s, "phone", true), R"(["email","address"])");
  std::ifstream in(s.file);
  const std::string saved((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(saved.find(R"("unblurred")"), std::string::npos);
  EXPECT_EQ(with([](const Preferences& p) { return p.unblurred.names(); }),
            (std::vector<std::string>{"email", "address"}));
  EXPECT_EQ(blur(s, "email", true), R"(["address"])");
  EXPECT_EQ(blur(s, "address", true), "[]");
}

TEST(SetKindBlurred, AKindWithoutASwitchStillRewritesTheFile) {
  Settings s;
  EXPECT_EQ(blur(s, "password", false), "[]");
  ASSERT_TRUE(std::filesystem::exists(s.file));
  std::filesystem::remove(s.file);
  EXPECT_EQ(blur(s, "secret", false), "[]");
  EXPECT_TRUE(std::filesystem::exists(s.file));
}

TEST(SetKindBlurred, AFailedWriteKeepsThePreferences) {
  Settings s;
  EXPECT_EQ(blur(s, "card", false), R"(["card"])");
  {
    SaveFails fails;
    EXPECT_EQ(blur(s, "iban", false), R"(!"notWritten")");
  }
  EXPECT_EQ(s.call("unblurred_kinds"), R"(["card"])");
}

TEST(SetKindBlurred, ArgumentsThatDoNotReadAreRefusedBeforeTheBody) {
  Settings s;
  for (auto [kind, blurred] : std::vector<std::pair<Json, Json>>{
           {Json(3), Json(false)}, {Json{{"phone", 1}}, Json(false)}, {Json("phone"), Json("no")}}) {
    const std::string answer = blur(s, kind, blurred);
    EXPECT_EQ(answer.substr(0, 1), "!") << kind.dump();
    EXPECT_NE(answer, R"(!"notWritten")");
  }
  EXPECT_FALSE(std::filesystem::exists(s.file));
  EXPECT_EQ(s.call("set_kind_blurred", Json{{"blurred", false}}).substr(0, 1), "!");
}

}  // namespace
}  // namespace recorder_core::preferences
