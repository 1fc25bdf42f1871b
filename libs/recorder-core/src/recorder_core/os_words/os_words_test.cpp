#include "recorder_core/os_words/os_words.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/expected.hpp"

namespace recorder_core::os_words {
namespace {

using base::testing::HoldsError;
using base::testing::HoldsValue;

// A macOS row with every word once, its words in the given order.
std::string row_members(const std::string& extra = "", const std::string& leave_out = "") {
  const std::vector<std::pair<std::string, std::string>> members = {
      {"recordShortcut", "\"Ctrl+Alt+Cmd+R\""},
      {"pauseShortcut", "\"Ctrl+Alt+Cmd+P\""},
      {"keys", R"({"Ctrl": "⌃", "Alt": "⌥", "Shift": "⇧", "Cmd": "⌘"})"},
      {"keysJoin", "\"\""},
      {"clickKeys", R"({"Ctrl": "Control", "Alt": "Option", "Shift": "Shift", "Cmd": "Command"})"},
      {"clickJoin", "\"-\""},
      {"thisComputer", "\"this Mac\""},
      {"computer", "\"Mac\""},
      {"system", "\"macOS\""},
      {"trayPlace", "\"the menu bar\""},
      {"trayItem", "\"menu bar item\""},
      {"launcher", "\"the Dock\""},
      {"launcherItem", "\"Dock item\""},
      {"fileManager", "\"Finder\""},
      {"credentialStore", "\"the keychain\""},
  };
  std::string out = "{";
  for (const auto& [k, v] : members) {
    if (k == leave_out) continue;
    if (out.size() > 1) out += ", ";
    out += "\"" + k + "\": " + v;
  }
  if (!extra.empty()) out += ", " + extra;
  return out + "}";
}

std::string table(const std::string& row) { return R"({"$comment": "test", "macos": )" + row + "}"; }

const OsWords MAC{
    .record_shortcut = "Ctrl+Alt+Cmd+R",
    .pause_shortcut = "Ctrl+Alt+Cmd+P",
    .this_computer = "this Mac",
    .computer = "Mac",
    .system = "macOS",
    .file_manager = "Finder",
    .credential_store = "the keychain",
    .tray_place = "the menu bar",
    .tray_item = "menu bar item",
    .launcher = "the Dock",
    .launcher_item = "Dock item",
    .click_keys = {"Control", "Option", "Shift", "Command"},
    .click_join = "-",
    .keys = {"⌃", "⌥", "⇧", "⌘"},
    .keys_join = "",
};

TEST(OsWords, ShippedRowsRead) {
  auto mac = row(table_text(), "macos");
  ASSERT_THAT(mac, HoldsValue());
  EXPECT_EQ(*mac, MAC);
  EXPECT_EQ(words(), MAC);
  EXPECT_EQ(WORDS->launcher, "the Dock");

  auto windows = row(table_text(), "windows");
  ASSERT_THAT(windows, HoldsValue());
  EXPECT_EQ(windows->keys, (ClickKeys{"Ctrl", "Alt", "Shift", "Win"}));
  EXPECT_EQ(windows->keys_join, "+");
  EXPECT_EQ(windows->launcher, "the taskbar");
}

TEST(OsWords, RowReadsItsForms) {
  struct Case {
    const char* meaning;
    std::string table;
  };
  const std::string array_row = R"(["Ctrl+Alt+Cmd+R", "Ctrl+Alt+Cmd+P", "this Mac", "Mac", "macOS", "Finder",
      "the keychain", "the menu bar", "menu bar item", "the Dock", "Dock item",
      ["Control", "Option", "Shift", "Command"], "-", {"Ctrl": "⌃", "Alt": "⌥", "Shift": "⇧", "Cmd": "⌘"}, ""])";
  const std::vector<Case> cases = {
      {"members the record does not name are skipped",
       table(row_members(R"("trayIcon": "the menu bar icon")"))},
      {"the array form, with a key array", table(array_row)},
      {"a repeat outside the row is let pass",
       R"({"$comment": "a", "$comment": "b", "macos": )" + row_members() + "}"},
      {"a member the record skips may repeat",
       table(row_members(
           R"("trayIcon": "the menu bar icon", "grants": [], "trayIcon": "icon", "grants": {})"))},
      {"a repeat inside a skipped member is let pass",
       table(row_members(R"("grants": {"screenRecording": 1, "screenRecording": 2})"))},
      {"a key object may repeat a key it skips",
       table(row_members(
           R"("keys": {"Ctrl": "⌃", "Fn": "a", "Alt": "⌥", "Fn": "b", "Shift": "⇧", "Cmd": "⌘"})", "keys"))},
  };
  for (const Case& c : cases) {
    auto r = row(c.table, "macos");
    ASSERT_THAT(r, HoldsValue()) << c.meaning;
    EXPECT_EQ(*r, MAC) << c.meaning;
  }
}

TEST(OsWords, BrokenRowsAreRowErrors) {
  struct Case {
    const char* meaning;
    std::string table;
    RowError error;
  };
  const std::vector<Case> cases = {
      {"not JSON", "{\"macos\": ", RowError::unreadable},
      {"text after the value", table(row_members()) + " x", RowError::unreadable},
      {"no macos row", R"({"windows": {}})", RowError::bad_row},
      {"the table is not an object", "[]", RowError::bad_row},
      {"a row that is not an object", table("\"macOS\""), RowError::bad_row},
      {"keysJoin missing, though empty on macOS", table(row_members("", "keysJoin")), RowError::bad_row},
      {"a word repeated", table(row_members(R"("launcher": "the Dock")")), RowError::bad_row},
      {"a modifier repeated",
       table(row_members(R"("keys": {"Ctrl": "a", "Ctrl": "a", "Alt": "b", "Shift": "c", "Cmd": "d"})",
                         "keys")),
       RowError::bad_row},
      {"a modifier repeated in a key object of the array form",
       table(R"(["Ctrl+Alt+Cmd+R", "Ctrl+Alt+Cmd+P", "this Mac", "Mac", "macOS", "Finder", "the keychain",
           "the menu bar", "menu bar item", "the Dock", "Dock item",
           {"Ctrl": "Control", "Alt": "Option", "Shift": "Shift", "Cmd": "Command", "Cmd": "Command"}, "-",
           ["⌃", "⌥", "⇧", "⌘"], ""])"),
       RowError::bad_row},
      {"a key array of three", table(row_members(R"("keys": ["⌃", "⌥", "⇧"])", "keys")), RowError::bad_row},
      {"a word that is not text", table(row_members(R"("keysJoin": null)", "keysJoin")), RowError::bad_row},
      {"a modifier that is not text",
       table(row_members(R"("clickKeys": {"Ctrl": 1, "Alt": "b", "Shift": "c", "Cmd": "d"})", "clickKeys")),
       RowError::bad_row},
  };
  for (const Case& c : cases) {
    auto r = row(c.table, "macos");
    ASSERT_THAT(r, HoldsError(testing::_)) << c.meaning;
    EXPECT_EQ(r.error(), c.error) << c.meaning;
  }
}

TEST(OsWords, StopTexts) {
  EXPECT_EQ(stop_text(RowError::unreadable, "macos"), "the table of words reads");
  EXPECT_EQ(stop_text(RowError::bad_row, "macos"), "the table of words has a macos row");
  EXPECT_EQ(code(RowError::bad_row), "badRow");
}

TEST(OsWords, Capitalised) {
  struct Case {
    const char* meaning;
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"empty", "", ""},
      {"a contraction starting a sentence", "im ", "Im "},
      {"a letter with an accent", "é", "É"},
      {"a sharp s maps to two letters", "ß", "SS"},
      {"a sharp s with more after it", "ßa b", "SSa b"},
      {"already a capital", "Finder", "Finder"},
      {"a digit", "3", "3"},
      {"punctuation", "«", "«"},
      {"an invalid first byte",
       "\xff"
       "abc",
       "\xff"
       "abc"},
  };
  for (const Case& c : cases) EXPECT_EQ(capitalised(c.text), c.expected) << c.meaning;
}

}  // namespace
}  // namespace recorder_core::os_words
