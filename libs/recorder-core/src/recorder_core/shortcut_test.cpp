// The record and pause shortcuts over the shell's in-memory global shortcuts: start-up's
// registration, changes from Settings and what Settings is told.
#include "recorder_core/shortcut.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "base/files.hpp"
#include "base/ids.hpp"
#include "base/tasks.hpp"
#include "recorder_core/commands/core.hpp"
#include "recorder_core/preferences/preferences.hpp"
#include "shell/global_shortcut.hpp"
#include "shell/platform/headless.hpp"
#include "shell/platform/headless_global_shortcut.hpp"

namespace recorder_core::shortcut {
namespace {

using namespace std::chrono_literals;
using shell::Json;
using shell::platform::Headless;
using shell::platform::HeadlessGlobalShortcut;

constexpr const char* kRecord = "Ctrl+Alt+Cmd+R";
constexpr const char* kPause = "Ctrl+Alt+Cmd+P";

class ShortcutApp : public ::testing::Test {
 protected:
  ShortcutApp() {
    reset_for_tests();
    preferences::reset_for_tests();
    Headless::Options o;
    o.data_dir = dir;
    headless = Headless::make(o);
    shell::Builder b;
    b.plugin(shell::global_shortcut::plugin(on_shortcut));
    b.invoke_handler(commands::core_handler());
    app = *b.build(shell::Context{}, headless);
    shell::run(*app, [](shell::App&, const shell::RunEvent&) {});
    preferences::load(*app);
  }
  ~ShortcutApp() override {
    reset_for_tests();
    set_defaults_for_tests(std::nullopt);
    preferences::reset_for_tests();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  void kept(std::string record, std::string pause) {
    preferences::change(*app, [&](preferences::Preferences& p) {
      p.recordKeys = record;
      p.pauseKeys = pause;
    });
  }
  // What preferences.json holds for the record shortcut.
  std::string saved_record() const {
    return preferences::read(dir / "preferences.json").recordKeys;
  }
  std::optional<shell::Answer> call(std::string command, Json args = Json::object()) {
    auto answer = headless->invoke("settings", std::move(command), std::move(args))->answer();
    headless->pump();
    return answer;
  }

  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("shortcut-" + base::ids::random_id());
  base::tasks::Runtime runtime{base::tasks::Mode::inline_};
  base::Seam<base::tasks::Runtime>::Scoped scoped_runtime = base::tasks::runtime_seam().scoped(runtime);
  std::shared_ptr<HeadlessGlobalShortcut> keys = std::make_shared<HeadlessGlobalShortcut>();
  base::Seam<shell::global_shortcut::GlobalShortcut>::Scoped scoped_keys =
      shell::global_shortcut::global_shortcut_seam().scoped(keys);
  std::shared_ptr<Headless> headless;
  std::optional<shell::App> app;
};

TEST_F(ShortcutApp, WhatAKeyTextMayBe) {
  struct Case {
    const char* text;
    std::optional<ShortcutError> refused;
  };
  for (const Case& c : std::vector<Case>{
           {"Ctrl+Shift+K", std::nullopt},
           {"super+alt+ctrl+r", std::nullopt},
           {"Option+Command+P", std::nullopt},
           {"ctrl+alt+cmd+r", std::nullopt},
           {"Control+Alt+Minus", std::nullopt},
           {"Cmd+F20", std::nullopt},
           {"Alt+ArrowUp", std::nullopt},
           {" Ctrl + Backquote ", std::nullopt},
           {"Shift+A", ShortcutError::NeedsAModifier},
           {"A", ShortcutError::NeedsAModifier},
           {"Shift+F5", ShortcutError::NeedsAModifier},
           {"", ShortcutError::NotAShortcut},
           {"Ctrl+Alt", ShortcutError::NotAShortcut},
           {"Ctrl+A+B", ShortcutError::NotAShortcut},
           {"Ctrl++A", ShortcutError::NotAShortcut},
           {"Hyper+K", ShortcutError::NotAShortcut},
           {"Ctrl+F21", ShortcutError::NotAShortcut},
       }) {
    reset_for_tests();
    kept(kRecord, kPause);  // the case before may have saved its keys
    register_shortcuts(*app);
    auto changed = set_shortcut(*app, Which::record, c.text);
    if (c.refused) {
      EXPECT_EQ(changed, std::unexpected(*c.refused)) << c.text;
      EXPECT_EQ(shown().record, (Keys{kRecord, true})) << c.text;
    } else {
      ASSERT_TRUE(changed.has_value()) << c.text;
      EXPECT_EQ(changed->record, (Keys{c.text, true})) << c.text << ": kept as written";
    }
  }
}

TEST_F(ShortcutApp, StartUpRegistersTheKeptKeysOrTheDefaults) {
  struct Case {
    const char* meaning;
    std::string kept;
    std::optional<std::string> refused;  // the system holds this chord
    Keys record;
  };
  for (const Case& c : std::vector<Case>{
           {"kept keys", "Ctrl+Shift+K", std::nullopt, {"Ctrl+Shift+K", true}},
           {"no modifier: the default", "Shift+A", std::nullopt, {kRecord, true}},
           {"no shortcut: the default", "Ctrl+", std::nullopt, {kRecord, true}},
           {"refused: kept but not registered", "Ctrl+Shift+K", "ctrl+shift+k", {"Ctrl+Shift+K", false}},
       }) {
    reset_for_tests();
    keys = std::make_shared<HeadlessGlobalShortcut>();
    auto scoped = shell::global_shortcut::global_shortcut_seam().scoped(keys);
    if (c.refused) keys->refuse(*c.refused, "held");
    kept(c.kept, kPause);
    register_shortcuts(*app);
    EXPECT_EQ(shown(), (Shortcuts{c.record, {kPause, true}})) << c.meaning;
    EXPECT_EQ(keys_if_registered(Which::record),
              c.record.registered ? std::optional<std::string>(c.record.keys) : std::nullopt)
        << c.meaning;
    EXPECT_EQ(keys->is_registered(c.record.keys), c.record.registered) << c.meaning;
    EXPECT_EQ(saved_record(), c.kept) << c.meaning << ": the file keeps what it held";
  }
}

TEST_F(ShortcutApp, ADefaultThatIsNoShortcutStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  kept("A", kPause);
  EXPECT_DEATH(
      {
        set_defaults_for_tests(std::pair<std::string, std::string>{"Shift+R", kPause});
        register_shortcuts(*app);
      },
      "the default keys parse");
}

TEST_F(ShortcutApp, AChangeChecksRegistersSavesAndLeavesEverythingAsItWasWhenRefused) {
  struct Case {
    const char* meaning;
    std::optional<std::string> refused_at_start;  // start-up's registration refused
    std::optional<std::string> held_elsewhere;    // the system refuses this chord now
    Which which;
    std::string keys;
    std::expected<Shortcuts, ShortcutError> answer;
    std::vector<std::string> grabs;
  };
  for (const Case& c : std::vector<Case>{
           {"a new chord: grabbed, the old let go", std::nullopt, std::nullopt, Which::record, "Ctrl+Shift+K",
            Shortcuts{{"Ctrl+Shift+K", true}, {kPause, true}}, {kPause, "Ctrl+Shift+K"}},
           {"the same chord respelt: no grab changes", std::nullopt, std::nullopt, Which::record, "super+alt+ctrl+r",
            Shortcuts{{"super+alt+ctrl+r", true}, {kPause, true}}, {kPause, kRecord}},
           {"the other one's chord", std::nullopt, std::nullopt, Which::record, "control+option+command+p",
            std::unexpected(ShortcutError::TheOtherOne), {kPause, kRecord}},
           {"the other one's chord while it is not registered", kPause, std::nullopt, Which::record, kPause,
            std::unexpected(ShortcutError::TheOtherOne), {kRecord}},
           {"taken: the old chord keeps working", std::nullopt, "Ctrl+Shift+K", Which::record, "Ctrl+Shift+K",
            std::unexpected(ShortcutError::Taken), {kPause, kRecord}},
           {"its own chord after start-up was refused: registered now", kRecord, std::nullopt, Which::record,
            "Ctrl+Alt+Cmd+R", Shortcuts{{kRecord, true}, {kPause, true}}, {kPause, kRecord}},
       }) {
    reset_for_tests();
    keys = std::make_shared<HeadlessGlobalShortcut>();
    auto scoped = shell::global_shortcut::global_shortcut_seam().scoped(keys);
    kept(kRecord, kPause);
    if (c.refused_at_start) keys->refuse(*c.refused_at_start, "held");
    register_shortcuts(*app);
    if (c.refused_at_start) {
      auto fresh = std::make_shared<HeadlessGlobalShortcut>();
      for (auto& grab : keys->registered()) ASSERT_TRUE(fresh->register_shortcut(grab, {}).has_value());
      keys = fresh;  // the chord is free again
    }
    auto rescoped = shell::global_shortcut::global_shortcut_seam().scoped(keys);
    if (c.held_elsewhere) keys->refuse(*c.held_elsewhere, "held");
    const Shortcuts before = shown();

    EXPECT_EQ(set_shortcut(*app, c.which, c.keys), c.answer) << c.meaning;
    EXPECT_EQ(keys->registered(), c.grabs) << c.meaning;
    EXPECT_EQ(saved_record(), c.answer ? c.answer->record.keys : std::string(kRecord)) << c.meaning;
    if (!c.answer) {
      EXPECT_EQ(shown(), before) << c.meaning << ": nothing changed";
    } else {
      EXPECT_EQ(keys_if_registered(Which::record), c.answer->record.keys) << c.meaning << ": the tray's keys";
    }
  }
}

TEST_F(ShortcutApp, TheCommandsAnswerAsSettingsReadsThem) {
  register_shortcuts(*app);
  EXPECT_EQ(call("shortcuts"),
            shell::Answer(shell::OrderedJson{{"record", {{"keys", kRecord}, {"registered", true}}},
                                             {"pause", {{"keys", kPause}, {"registered", true}}}}));
  EXPECT_EQ(call("set_shortcut", {{"which", "pause"}, {"keys", "Shift+P"}}),
            shell::Answer(shell::Rejection{"needsAModifier"}));
  EXPECT_EQ(call("set_shortcut", {{"which", "other"}, {"keys", "Ctrl+Shift+K"}}),
            shell::Answer(shell::Rejection{
                "invalid args `which` for command `set_shortcut`: unknown variant `other`, expected one of "
                "`record`, `pause`"}));
  EXPECT_EQ(shown().record, (Keys{kRecord, true})) << "a bad argument changes nothing";
  EXPECT_EQ(keys->registered(), (std::vector<std::string>{kPause, kRecord}));
  EXPECT_EQ(call("set_shortcut", {{"which", "pause"}, {"keys", "Ctrl+Shift+K"}}),
            shell::Answer(shell::OrderedJson{{"record", {{"keys", kRecord}, {"registered", true}}},
                                             {"pause", {{"keys", "Ctrl+Shift+K"}, {"registered", true}}}}));
  EXPECT_EQ(call("capturing_shortcut", {{"on", true}}), shell::Answer(Json(nullptr)));
  EXPECT_TRUE(CAPTURING.load());
  EXPECT_EQ(call("capturing_shortcut", {{"on", false}}), shell::Answer(Json(nullptr)));
  EXPECT_FALSE(CAPTURING.load());
}

TEST_F(ShortcutApp, ShortcutsWaitTenSecondsForStartUp) {
  auto clock = std::make_shared<base::clock::VirtualClock>();
  auto scoped = clock_seam().scoped(clock);
  std::optional<Shortcuts> answer;
  std::thread waiting([&] { answer = answered(HELD(), ASKED_FOR(), 10s); });
  clock->wait_for_sleepers(1);
  clock->advance(9999ms);
  clock->wait_for_sleepers(1);
  EXPECT_FALSE(answer.has_value());
  clock->advance(1ms);
  waiting.join();
  EXPECT_EQ(answer, (Shortcuts{{kRecord, false}, {kPause, false}})) << "the defaults, not registered";

  answer.reset();
  std::thread woken([&] { answer = answered(HELD(), ASKED_FOR(), 10s); });
  clock->wait_for_sleepers(1);
  register_shortcuts(*app);
  woken.join();
  EXPECT_EQ(answer, (Shortcuts{{kRecord, true}, {kPause, true}})) << "woken by start-up, before the time was up";
}

}  // namespace
}  // namespace recorder_core::shortcut
