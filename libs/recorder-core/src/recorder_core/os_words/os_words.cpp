#include "recorder_core/os_words/os_words.hpp"

#include "base/expected.hpp"
#include "base/unicode.hpp"

#include "recorder_core/os_words/stop.hpp"
#include "recorder_core/words_files.hpp"

namespace recorder_core::os_words {
namespace {

namespace json = base::json;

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

const json::Fields<ClickKeys>& json_fields(std::type_identity<ClickKeys>) {
  static const json::Fields<ClickKeys> kFields{"ClickKeys",
                                               {
                                                   json::field("Ctrl", &ClickKeys::ctrl),
                                                   json::field("Alt", &ClickKeys::alt),
                                                   json::field("Shift", &ClickKeys::shift),
                                                   json::field("Cmd", &ClickKeys::cmd),
                                               },
                                               {.repeats = json::Repeats::declared_refused}};
  return kFields;
}

const json::Fields<OsWords>& json_fields(std::type_identity<OsWords>) {
  // A repeated word is refused by `row`, which knows where the row stands in the table; a
  // repeated member the record skips is let pass.
  static const json::Fields<OsWords> kFields{"OsWords",
                                             {
                                                 json::field("recordShortcut", &OsWords::record_shortcut),
                                                 json::field("pauseShortcut", &OsWords::pause_shortcut),
                                                 json::field("thisComputer", &OsWords::this_computer),
                                                 json::field("computer", &OsWords::computer),
                                                 json::field("system", &OsWords::system),
                                                 json::field("fileManager", &OsWords::file_manager),
                                                 json::field("credentialStore", &OsWords::credential_store),
                                                 json::field("trayPlace", &OsWords::tray_place),
                                                 json::field("trayItem", &OsWords::tray_item),
                                                 json::field("launcher", &OsWords::launcher),
                                                 json::field("launcherItem", &OsWords::launcher_item),
                                                 json::field("clickKeys", &OsWords::click_keys),
                                                 json::field("clickJoin", &OsWords::click_join),
                                                 json::field("keys", &OsWords::keys),
                                                 json::field("keysJoin", &OsWords::keys_join),
                                             },
                                             {.repeats = json::Repeats::declared_refused}};
  return kFields;
}

std::string stop_text(RowError e, std::string_view row) {
  if (e == RowError::unreadable) return "the table of words reads";
  return "the table of words has a " + std::string(row) + " row";
}

std::expected<OsWords, RowError> row(std::string_view table, std::string_view name) {
  json::ReadOptions loose;
  loose.duplicates = json::Duplicates::last_wins;
  BASE_TAKE(whole, json::parse(table, loose), [](const json::ReadError&) { return RowError::unreadable; });

  // A word given twice in the row is a broken row; a member the row's reader skips may repeat,
  // and so may anything outside the row.
  const std::string at = pointer_to(name);
  const auto in_row = json::repeats_of<OsWords>(json::Duplicates::last_wins);
  json::ReadOptions strict = loose;
  strict.duplicates_of_key = [&at, &in_row](std::string_view p, std::string_view key) {
    const bool inside = p == at || (p.size() > at.size() && p.starts_with(at) && p[at.size()] == '/');
    return inside ? in_row(p.substr(at.size()), key) : json::Duplicates::last_wins;
  };
  if (!json::parse(table, strict)) return std::unexpected(RowError::bad_row);

  static const json::Value kNone;
  const json::Value* r = &kNone;
  if (whole.is_object()) {
    auto it = whole.find(std::string(name));
    if (it != whole.end()) r = &*it;
  }
  BASE_TAKE(w, json::read<OsWords>(*r), [](const json::Error&) { return RowError::bad_row; });
  return w;
}

std::string_view table_text() {
  const base::embed::File* f = embedded::find("os_words/os-words.json");
  return f == nullptr ? std::string_view{} : f->bytes;
}

const OsWords& words() {
  static const OsWords kBuilt = [] {
    auto w = row(table_text(), "macos");
    if (!w) stop(stop_text(w.error(), "macos"));
    return std::move(*w);
  }();
  return kBuilt;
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
