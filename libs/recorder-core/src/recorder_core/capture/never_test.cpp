#include "recorder_core/capture/never.hpp"

#include <gtest/gtest.h>

#include <map>

#include "base/tasks.hpp"
#include "recorder_core/capture/never/platform/fake.hpp"
#include "recorder_core/capture/target/platform/fake.hpp"
#include "recorder_core/commands/core.hpp"
#include "recorder_core/session/recording.hpp"
#include "shell/platform/headless.hpp"
#include "recorder_core/capture/windows/platform/fake.hpp"

namespace recorder_core::capture::never {
namespace {

using preferences::NeverApp;

TEST(Never, SameAppFoldsAsciiLettersOnly) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"com.Example.Vault", "com.example.VAULT", true},
      {"com.example.vault", "com.example.vault.", false},
      {"com.example.\xC4\xB0", "com.example.i", false},         // "İ" does not fold to "i"
      {"com.example.\xC4\xB0", "com.example.\xC4\xB1", false},  // nor to dotless "ı"
      {"com.example.\xC3\x89", "com.example.\xC3\xA9", false},  // "É" and "é" are other bytes
      {"", "", true},
  };
  for (const auto& c : cases) EXPECT_EQ(same_app(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(Never, AddMergesTheSameAppAndTakeOffRemovesEveryCopy) {
  std::vector<NeverApp> list{{"com.example.Vault", "Vault", false}, {"com.example.keys", "Keys", true}};
  add(list, {"COM.EXAMPLE.vault", "Another name", true});
  add(list, {"com.example.keys", "Keys again", false});
  add(list, {"com.example.new", "New", true});
  EXPECT_EQ(list, (std::vector<NeverApp>{{"com.example.Vault", "Vault", true},
                                         {"com.example.keys", "Keys", true},
                                         {"com.example.new", "New", true}}));

  list.push_back({"com.example.VAULT", "Copy", false});  // a file may hold duplicates
  take_off(list, "Com.Example.Vault");
  take_off(list, "com.example.unlisted");
  EXPECT_EQ(list, (std::vector<NeverApp>{{"com.example.keys", "Keys", true}, {"com.example.new", "New", true}}));
}

TEST(Never, TrashFolders) {
  EXPECT_TRUE(in_a_trash("/Users/me/.Trash/Vault.app"));
  EXPECT_TRUE(in_a_trash("/Volumes/Disk/.Trashes/501/Vault.app"));
  EXPECT_FALSE(in_a_trash("/Applications/.trash/Vault.app"));
  EXPECT_FALSE(in_a_trash("/Applications/My.Trash/Vault.app"));
}

// The Mac's bundles end in "app", desktop entries in "desktop": the same rules hold for both.
std::string never_with_extension(std::string_view text, std::string_view extension) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    if (text.substr(at).starts_with("{x}")) {
      out += extension;
      at += 3;
    } else if (text.substr(at).starts_with("{X}")) {
      for (char c : extension) out += char(std::toupper(static_cast<unsigned char>(c)));
      at += 3;
    } else {
      out += text[at++];
    }
  }
  return out;
}
const std::string_view kNeverExtensions[] = {"app", "desktop"};
// The place of an installed app on this system.
std::string never_host_place(std::string_view stem) {
  return std::string(stem) + "." + std::string(target::platform::kBundleExtension);
}

TEST(Never, TheHostsAppEnding) {
#if defined(__APPLE__)
  EXPECT_EQ(target::platform::kBundleExtension, "app");
#else
  EXPECT_EQ(target::platform::kBundleExtension, "desktop");
#endif
  EXPECT_EQ(without_app("Vault." + std::string(target::platform::kBundleExtension)), "Vault");
}

TEST(Never, TheAppEnding) {
  const std::pair<const char*, const char*> cases[] = {
      {"Vault.{X}", "Vault"}, {"Vault.{x}.{x}", "Vault.{x}"}, {".{x}", ""}, {"Vault", "Vault"},
      {"{x}", "{x}"},         {"Vault{x}", "Vault{x}"},      {"Vault.{x} ", "Vault.{x} "},
  };
  for (auto extension : kNeverExtensions)
    for (auto [name, shortened] : cases)
      EXPECT_EQ(without_app(never_with_extension(name, extension), extension), never_with_extension(shortened, extension))
          << name << " " << extension;
  // The other system's ending stays.
  EXPECT_EQ(without_app("Vault.app", "desktop"), "Vault.app");
  EXPECT_EQ(without_app("Vault.desktop", "app"), "Vault.desktop");
}

TEST(Never, APickedBundleBecomesAChosenEntry) {
  for (auto extension : kNeverExtensions) {
    auto x = [&](const char* text) { return never_with_extension(text, extension); };
    // Bundles on a pretend disk: their plists, and the name the file manager shows.
    std::map<std::string, Info, std::less<>> plists{
        {x("/Applications/Vault.{X}"), {"com.example.vault", "Vault Display", "Vault Name"}},
        {x("/Applications/Shown.{x}"), {"com.example.shown", "Display", "Name"}},
        {x("/Applications/Display.{x}"), {"com.example.display", "Display", "Name"}},
        {x("/Applications/Blank Names.{x}"), {"  com.example.blank ", " ", "\t"}},
        {x("/Applications/No Id.{x}"), {" ", "Display", "Name"}},
        {"/Applications/Folder", {"com.example.folder", "Folder", "Folder"}},
        {"/Applications/notes.txt", {"com.example.notes", "Notes", "Notes"}},
        {x("/Applications/Bad\xFF.{x}"), {"com.example.bad", "Bad", "Bad"}},
        {extension == "app" ? "/Applications/Other.desktop" : "/Applications/Other.app",
         {"com.example.other", "Other", "Other"}},
    };
    std::map<std::string, std::string, std::less<>> shown{
        {x("/Applications/Shown.{x}"), x("Shown Name.{x}")},
        {x("/Applications/Display.{x}"), "   "},
        {x("/Applications/Blank Names.{x}"), x(".{x}")},
    };
    const Readers readers{
        .info_at = [&](std::string_view p) -> std::optional<Info> {
          auto it = plists.find(p);
          return it == plists.end() ? std::nullopt : std::optional(it->second);
        },
        .shown_as = [&](std::string_view p) -> std::optional<std::string> {
          auto it = shown.find(p);
          return it == shown.end() ? std::nullopt : std::optional(it->second);
        },
    };
    struct Case {
      std::string path;
      std::optional<NeverApp> entry;
    };
    const Case cases[] = {
        {x("/Applications/Vault.{X}"), NeverApp{"com.example.vault", "Vault Display", true}},
        {x("/Applications/Shown.{x}"), NeverApp{"com.example.shown", "Shown Name", true}},
        {x("/Applications/Display.{x}"), NeverApp{"com.example.display", "Display", true}},
        {x("/Applications/Blank Names.{x}"), NeverApp{"  com.example.blank ", "Blank Names", true}},
        {x("/Applications/No Id.{x}"), std::nullopt},
        {"/Applications/Folder", std::nullopt},
        {"/Applications/notes.txt", std::nullopt},
        {x("/Applications/Bad\xFF.{x}"), std::nullopt},
        {x("/Applications/Unreadable.{x}"), std::nullopt},
        {extension == "app" ? "/Applications/Other.desktop" : "/Applications/Other.app", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(app_at(c.path, readers, extension), c.entry) << c.path;
  }
}

struct Listing : ::testing::Test {
  target::platform::FakeWorkspace workspace;
  windows::platform::FakeWindowServer server;
  base::Seam<target::platform::Workspace>::Scoped scoped_workspace = target::platform::workspace_seam().scoped(workspace);
  base::Seam<windows::platform::WindowServer>::Scoped scoped_server = windows::platform::server_seam().scoped(server);

  Listing() {
    preferences::load_from(std::nullopt);
    list({{"com.example.Vault", "Vault", false}});
    workspace.set_processes({
        {11, {.name = "Vault", .bundle = "com.example.vault"}},
        {12, {.name = "Editor", .bundle = "com.example.editor"}},
        {13, {.name = "Agent", .bundle = "com.example.vault.agent", .regular = false}},
        {14, {.name = "Vault helper", .bundle = "com.example.VAULT", .regular = false}},
        {15, {.name = "No bundle"}},
    });
  }
  ~Listing() override { preferences::reset_for_tests(); }

  static void list(std::vector<NeverApp> apps) {
    preferences::change_at(std::nullopt, [&](preferences::Preferences& p) { p.neverRecord = apps; });
  }
  void windows(std::vector<std::tuple<std::uint32_t, std::int32_t, double, double, double, double>> ws) {
    std::vector<windows::platform::Entry> entries;
    for (auto [n, pid, x, y, w, h] : ws) entries.push_back(windows::platform::FakeWindowServer::entry(n, pid, 0, x, y, w, h));
    server.set_on_screen(entries);
  }
};

TEST_F(Listing, AProcessIsExcludedByItsBundle) {
  EXPECT_TRUE(is_never_recorded("COM.example.vault"));
  EXPECT_TRUE(excludes(11));
  EXPECT_TRUE(excludes(14));
  EXPECT_FALSE(excludes(12));
  EXPECT_FALSE(excludes(15)) << "no bundle";
  EXPECT_FALSE(excludes(99)) << "no such process";
  list({});
  EXPECT_TRUE(none_listed());
  EXPECT_FALSE(excludes(11));
}

TEST_F(Listing, APressIsExcludedByItsHostOrTheWindowsUnderIt) {
  // Front to back: a vault helper panel over the editor, and the vault window lower down.
  windows({{1, 14, 100, 100, 50, 50}, {2, 12, 0, 0, 400, 400}, {3, 11, 0, 500, 200, 200}});
  struct Case {
    const char* why;
    std::optional<std::int32_t> host;
    double x, y;
    bool excluded;
  };
  const Case cases[] = {
      {"the front-most window is a never-recorded app's", std::nullopt, 120, 120, true},
      {"the host is never recorded, whatever is under the press", 11, 300, 300, true},
      {"over the editor alone", 12, 300, 300, false},
      {"the left and top edges are inside", std::nullopt, 0, 500, true},
      {"the right edge is outside", std::nullopt, 200, 600, false},
      {"the bottom edge is outside", std::nullopt, 100, 700, false},
      {"no window and no host", std::nullopt, 900, 900, false},
  };
  for (const auto& c : cases) EXPECT_EQ(excludes_press(c.host, c.x, c.y), c.excluded) << c.why;

  // A menu-bar agent's window in front: the regular app under it decides.
  windows({{1, 13, 0, 0, 100, 100}, {2, 11, 0, 0, 400, 400}});
  EXPECT_TRUE(excludes_press(std::nullopt, 50, 50));
  windows({{1, 13, 0, 0, 100, 100}, {2, 12, 0, 0, 400, 400}, {3, 11, 0, 0, 400, 400}});
  EXPECT_FALSE(excludes_press(std::nullopt, 50, 50)) << "the front-most regular app is the editor";

  list({});
  windows({{1, 11, 0, 0, 400, 400}});
  EXPECT_FALSE(excludes_press(11, 50, 50));
}

struct NeverCommands : Listing {
  std::shared_ptr<shell::platform::Headless> headless = shell::platform::Headless::make({});
  platform::FakeApps apps;
  base::Seam<platform::Apps>::Scoped scoped_apps = platform::apps_seam().scoped(apps);
  base::tasks::Runtime inline_tasks{base::tasks::Mode::inline_};
  base::Seam<base::tasks::Runtime>::Scoped scoped_tasks = base::tasks::runtime_seam().scoped(inline_tasks);
  std::optional<shell::App> app;

  NeverCommands() {
    shell::Builder builder;
    builder.invoke_handler(commands::core_handler());
    shell::Context context;
    shell::WindowConfig settings;
    settings.label = "settings";
    context.windows = {settings};
    app = *builder.build(std::move(context), headless);
    shell::run(*app, [](shell::App&, const shell::RunEvent&) {});
    apps.set_bundles({
        {never_host_place("/Applications/Vault"), {"com.example.vault", "Vault", "Vault"}, std::nullopt},
        {never_host_place("/Applications/Editor"), {"com.example.editor", "Editor", "Editor"}, never_host_place("Editor")},
        {never_host_place("/Users/me/.Trash/Keys"), {"com.example.keys", "Keys", "Keys"}, std::nullopt},
    });
  }
  ~NeverCommands() override {
    session::recording::COUNTING_IN = false;
    session::recording::PHASE = session::recording::Phase::idle;
  }

  std::string call(std::string command, shell::Json args = shell::Json::object()) {
    auto got = headless->invoke("settings", std::move(command), std::move(args))->answer();
    if (!got || !std::holds_alternative<shell::OrderedJson>(*got)) return "not a list";
    return std::get<shell::OrderedJson>(*got).dump();
  }
  static std::vector<NeverApp> listed() { return preferences::current().neverRecord; }
};

TEST_F(NeverCommands, TheListShowsInstalledDefaultsAndEveryPickedAppOnce) {
  list({{"com.example.vault", "Vault", false},
        {"com.example.gone", "Gone default", false},
        {"com.example.deleted", "Picked then deleted", true},
        {"com.example.VAULT", "Vault again", true},
        {"com.example.keys", "In the Trash", false}});
  EXPECT_EQ(call("never_recorded_apps"),
            R"({"apps":[{"bundle":"com.example.vault","name":"Vault","icon":null},)"
            R"({"bundle":"com.example.deleted","name":"Picked then deleted","icon":null}]})");
}

TEST_F(NeverCommands, RecordAppAgainTakesOffTheAppInAnyAsciiCase) {
  list({{"com.example.vault", "Vault", true}, {"com.example.editor", "Editor", true}});
  EXPECT_EQ(call("record_app_again", {{"bundle", "COM.EXAMPLE.VAULT"}}),
            R"({"apps":[{"bundle":"com.example.editor","name":"Editor","icon":null}]})");
  EXPECT_EQ(listed(), (std::vector<NeverApp>{{"com.example.editor", "Editor", true}}));
  EXPECT_EQ(call("record_app_again", {{"bundle", "com.example.unlisted"}}),
            R"({"apps":[{"bundle":"com.example.editor","name":"Editor","icon":null}]})");
}

TEST_F(NeverCommands, ChoosingAddsThePickedAppsOnly) {
  list({{"com.example.vault", "Vault", false}});
  apps.set_panel(platform::FakeApps::Panel::picks,
                 {never_host_place("/Applications/Vault"), never_host_place("/Applications/Editor"), never_host_place("/Applications/Unknown")});
  EXPECT_EQ(call("choose_never_recorded_apps"),
            R"({"apps":[{"bundle":"com.example.vault","name":"Vault","icon":null},)"
            R"({"bundle":"com.example.editor","name":"Editor","icon":null}]})");
  EXPECT_EQ(listed(), (std::vector<NeverApp>{{"com.example.vault", "Vault", true},
                                             {"com.example.editor", "Editor", true}}));

  // Cancelled, or refused while recording: the list answered unchanged.
  apps.set_panel(platform::FakeApps::Panel::cancels);
  const auto before = call("never_recorded_apps");
  EXPECT_EQ(call("choose_never_recorded_apps"), before);
  apps.set_panel(platform::FakeApps::Panel::picks, {never_host_place("/Applications/Vault")});
  for (auto [counting, phase] : {std::pair{true, session::recording::Phase::idle},
                                 std::pair{false, session::recording::Phase::recording}}) {
    session::recording::COUNTING_IN = counting;
    session::recording::PHASE = phase;
    const int opened = apps.panels_opened();
    EXPECT_EQ(call("choose_never_recorded_apps"), before);
    EXPECT_EQ(apps.panels_opened(), opened) << "no picker during a count-in or recording";
  }
}

TEST_F(NeverCommands, OnePickerAtATimeOnTheVisibleSettingsWindow) {
  auto answer_of = [](picker::Sender& s) { return s->get_future(); };
  apps.set_panel(platform::FakeApps::Panel::stays_open);
  auto first = std::make_shared<std::promise<std::vector<std::string>>>();
  auto first_answer = answer_of(first);
  picker::show(*app, first);
  first.reset();
  auto second = std::make_shared<std::promise<std::vector<std::string>>>();
  auto second_answer = answer_of(second);
  picker::show(*app, std::move(second));
  EXPECT_THROW(second_answer.get(), std::future_error) << "dropped: the wait ends empty";
  EXPECT_EQ(apps.panels_opened(), 1);
  picker::close();
  EXPECT_EQ(first_answer.get(), std::vector<std::string>{});

  app->window("settings")->hide();
  auto hidden = std::make_shared<std::promise<std::vector<std::string>>>();
  auto hidden_answer = answer_of(hidden);
  picker::show(*app, std::move(hidden));
  EXPECT_THROW(hidden_answer.get(), std::future_error);
  EXPECT_EQ(apps.panels_opened(), 1);
}

}  // namespace
}  // namespace recorder_core::capture::never
