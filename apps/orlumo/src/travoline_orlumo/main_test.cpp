#include "travoline_orlumo/main.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/testing/expected.hpp"
#include "base/testing/threads.hpp"
#include "recorder_core/capture/step_check.hpp"
#include "recorder_core/capture/step_check/recording.hpp"
#include "recorder_core/language/language.hpp"

namespace travoline_orlumo {
namespace {

using recorder_core::language::Language;

TEST(Host, HandsTheCoreTheApplicationsSettingsSectionsInSidebarOrder) {
  const auto host = travoline_orlumo::host();
  ASSERT_TRUE(host.settings_sections.has_value());
  auto table = base::json::parse_ordered(*host.settings_sections);
  ASSERT_THAT(table, base::testing::HoldsValue());
  ASSERT_TRUE(table->is_object());
  EXPECT_EQ(table->size(), 2u) << "a \"$comment\" and \"sections\", nothing else";
  ASSERT_TRUE((*table)["$comment"].is_string());
  EXPECT_TRUE((*table)["$comment"].get<std::string>().starts_with(
      "The sections of Settings, in the order its sidebar lists them"));

  const std::vector<std::pair<std::string, std::string>> expected = {
      {"general", "Open at login, the outline and crash reports"},
      {"recording", "The shortcuts, the recording bar, shortcut steps and the apps never recorded"},
      {"redaction", "Auto-redaction in recordings: a switch per kind of personal information"},
      {"library", "Where the guides are kept on this computer"},
      {"ai", "The AI provider, key and model Polish with AI asks"},
      {"permissions", "Screen Recording and Accessibility, and the restart Screen Recording waits for"},
      {"help", "Send feedback, email support, the app details and, on macOS, Reset permissions"},
  };
  const auto& sections = (*table)["sections"];
  ASSERT_TRUE(sections.is_object());
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& [name, description] : sections.items())
    got.emplace_back(name, description.is_string() ? description.get<std::string>() : description.dump());
  EXPECT_EQ(got, expected);
}

TEST(Host, TrayItemIsWordedInTheLanguageInUse) {
  const struct {
    Language language;
    const char* label;
  } cases[] = {
      {Language::en, "Open Library"},
      {Language::de, "Bibliothek öffnen"},
      {Language::fr, "Ouvrir la bibliothèque"},
      {Language::es, "Abrir biblioteca"},
      {Language::it, "Apri libreria"},
  };
  const auto host = travoline_orlumo::host();
  ASSERT_TRUE(host.tray_item.has_value());
  for (const auto& c : cases) {
    recorder_core::language::IN_USE.reset_for_tests();
    recorder_core::language::IN_USE.set(c.language);
    EXPECT_EQ(host.tray_item->label(), c.label) << recorder_core::language::code(c.language);
  }
  recorder_core::language::IN_USE.reset_for_tests();
}

TEST(Host, InstallsNoStepChecksSoARecordingStartsNoStepCheckThread) {
  namespace step_check = recorder_core::capture::step_check;
  const std::uint64_t last_press = step_check::LAST_PRESS_MS.load();
  auto scoped = recorder_core::host::host_seam().scoped(std::make_shared<const recorder_core::host::Host>(host()));
  EXPECT_EQ(recorder_core::host::host()->step_checks, nullptr);
  // Every step of a recording that targets one app, as the step pipeline hands each on.
  for (std::uint64_t at = 1; at <= 30; ++at) {
    step_check::LAST_PRESS_MS = at;
    step_check::PRESSES.fetch_add(1);
    step_check::recorded(true, 4242, "com.example.orders", at, 100, 100);
  }
  EXPECT_FALSE(step_check::CHECKER().made);
  EXPECT_EQ(std::ranges::count(base::testing::thread_names(), std::string("step-check")), 0);
  step_check::LAST_PRESS_MS = last_press;
}

}  // namespace
}  // namespace travoline_orlumo
