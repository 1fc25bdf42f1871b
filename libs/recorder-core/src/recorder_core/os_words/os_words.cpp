#include "recorder_core/os_words/os_words.hpp"

#include "base/expected.hpp"
#include "base/json.hpp"
#include "base/unicode.hpp"

#include "recorder_core/os_words/stop.hpp"
#include "recorder_core/words_files.hpp"

namespace recorder_core::os_words {
namespace {

namespace json = base::json;

const json::RecordShape KEYS_SHAPE{.name = "ClickKeys", .fields = {"Ctrl", "Alt", "Shift", "Cmd"}};

const json::RecordShape ROW_SHAPE{
    .name = "OsWords",
    .fields = {"recordShortcut", "pauseShortcut", "thisComputer", "computer", "system", "fileManager",
               "credentialStore", "trayPlace", "trayItem", "launcher", "launcherItem", "clickKeys",
               "clickJoin", "keys", "keysJoin"},
};

const json::Reader<std::string> text = json::as_string;

json::Result<ClickKeys> read_keys(const json::Value& v) {
  BASE_TAKE(r, json::Record::open(v, KEYS_SHAPE));
  ClickKeys k;
  for (auto [field, out] :
       {std::pair{"Ctrl", &k.ctrl}, {"Alt", &k.alt}, {"Shift", &k.shift}, {"Cmd", &k.cmd}}) {
    BASE_TAKE(s, r.required(field, text));
    *out = std::move(s);
  }
  return k;
}

json::Result<OsWords> read_row(const json::Value& v) {
  BASE_TAKE(r, json::Record::open(v, ROW_SHAPE));
  OsWords w;
  const std::pair<std::string_view, std::string*> texts[] = {
      {"recordShortcut", &w.record_shortcut},
      {"pauseShortcut", &w.pause_shortcut},
      {"thisComputer", &w.this_computer},
      {"computer", &w.computer},
      {"system", &w.system},
      {"fileManager", &w.file_manager},
      {"credentialStore", &w.credential_store},
      {"trayPlace", &w.tray_place},
      {"trayItem", &w.tray_item},
      {"launcher", &w.launcher},
      {"launcherItem", &w.launcher_item},
      {"clickJoin", &w.click_join},
      {"keysJoin", &w.keys_join},
  };
  for (auto [field, out] : texts) {
    BASE_TAKE(s, r.required(field, text));
    *out = std::move(s);
  }
  const json::Reader<ClickKeys> keys = read_keys;
  for (auto [field, out] : {std::pair{"clickKeys", &w.click_keys}, {"keys", &w.keys}}) {
    BASE_TAKE(k, r.required(field, keys));
    *out = std::move(k);
  }
  return w;
}

std::string pointer_to(std::string_view name) {
  std::string p = "/";
  for (char c : name) {
    if (c == '~')
      p += "~0";
    else if (c == '/')
      p += "~1";
    else
      p += c;
  }
  return p;
}

}  // namespace

std::string stop_text(RowError e, std::string_view row) {
  if (e == RowError::unreadable) return "the table of words reads";
  return "the table of words has a " + std::string(row) + " row";
}

std::expected<OsWords, RowError> row(std::string_view table, std::string_view name) {
  json::ReadOptions loose;
  loose.duplicates = json::Duplicates::last_wins;
  auto whole = json::parse(table, loose);
  if (!whole) return std::unexpected(RowError::unreadable);

  // A word given twice in the row is a broken row, wherever else repeats are let pass.
  const std::string at = pointer_to(name);
  json::ReadOptions strict = loose;
  strict.duplicates_at = [&at](std::string_view p) {
    const bool inside = p == at || (p.size() > at.size() && p.starts_with(at) && p[at.size()] == '/');
    return inside ? json::Duplicates::refuse : json::Duplicates::last_wins;
  };
  if (!json::parse(table, strict)) return std::unexpected(RowError::bad_row);

  static const json::Value none;
  const json::Value* r = &none;
  if (whole->is_object()) {
    auto it = whole->find(std::string(name));
    if (it != whole->end()) r = &*it;
  }
  auto w = read_row(*r);
  if (!w) return std::unexpected(RowError::bad_row);
  return std::move(*w);
}

std::string_view table_text() {
  const base::embed::File* f = embedded::find("os_words/os-words.json");
  return f == nullptr ? std::string_view{} : f->bytes;
}

const OsWords& words() {
  static const OsWords built = [] {
    auto w = row(table_text(), "macos");
    if (!w) stop(stop_text(w.error(), "macos"));
    return std::move(*w);
  }();
  return built;
}

std::string capitalised(std::string_view text) {
  auto first = base::unicode::decode_at(text, 0);
  if (!first) return std::string(text);
  std::string one;
  base::unicode::append_utf8(one, first->scalar);
  std::string out = base::unicode::to_upper(one);
  out.append(text.substr(first->length));
  return out;
}

}  // namespace recorder_core::os_words
