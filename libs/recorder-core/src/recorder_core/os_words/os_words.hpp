#pragma once
// The operating system's own words (the Dock, Finder, the modifier keys) that sentences insert,
// read from the built-in table os-words.json.
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/json_fields.hpp"
#include "base/names.hpp"

namespace recorder_core::os_words {

// One word per modifier key, in this order.
struct ClickKeys {
  std::string ctrl;
  std::string alt;
  std::string shift;
  std::string cmd;
  bool operator==(const ClickKeys&) const = default;
};

// One system's row of the table; each word reads as it does mid-sentence.
struct OsWords {
  std::string record_shortcut;
  std::string pause_shortcut;
  std::string this_computer;
  std::string computer;
  std::string system;
  std::string file_manager;
  std::string credential_store;
  std::string tray_place;
  std::string tray_item;
  std::string launcher;
  std::string launcher_item;
  ClickKeys click_keys;    // modifiers as a step title names them when held through a click
  std::string click_join;  // between held modifiers and before "click"
  ClickKeys keys;          // modifiers as shown
  std::string keys_join;   // between shown keys
  bool operator==(const OsWords&) const = default;
};

// Keys "Ctrl", "Alt", "Shift", "Cmd"; a row's keys as the table writes them ("recordShortcut",
// ..., "keysJoin"), each required; other members skipped; also arrays of the values in order.
const base::json::Fields<ClickKeys>& json_fields(std::type_identity<ClickKeys>);
const base::json::Fields<OsWords>& json_fields(std::type_identity<OsWords>);

enum class RowError {
  unreadable,  // the table is not JSON
  bad_row,     // the row is missing, or a word is missing, repeated or not text
};
constexpr auto names_of(RowError) {
  return base::names<RowError>({{RowError::unreadable, "unreadable"}, {RowError::bad_row, "badRow"}});
}
inline std::string_view code(RowError e) { return base::code_of(e); }

// The fixed words of the stop that follows: "the table of words reads", or
// "the table of words has a " + row + " row".
std::string stop_text(RowError e, std::string_view row);

// Reads the named row of a table text. Each of the record's words must appear exactly once;
// other members are skipped. A row may also be an array of the fifteen values in order, and a
// key object an array of its four words.
std::expected<OsWords, RowError> row(std::string_view table, std::string_view name);

// The running system's words (the "macos" row), built on first use.
const OsWords& words();

// What `words()` answers, for readers that use the fields directly (`WORDS->launcher`).
struct Words {
  const OsWords& operator*() const { return words(); }
  const OsWords* operator->() const { return &words(); }
};
inline constexpr Words WORDS{};

// The text with its first character upper-cased by the full mapping ("ß" gives "SS"); a text
// that does not start with a valid character comes back as it was.
std::string capitalised(std::string_view text);

// The built-in table's text.
std::string_view table_text();

}  // namespace recorder_core::os_words
