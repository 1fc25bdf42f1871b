#include <cerrno>
#include <cstddef>

#include "base/files.hpp"
#include "base/json.hpp"
#include "recorder_core/os_words/os_words.hpp"
#include "recorder_core/preferences/preferences.hpp"
#include "shell/paths.hpp"

namespace recorder_core::preferences {

namespace {

using base::json::Value;

// Declaration order: the order of the array form and of the written file.
constexpr std::string_view KEYS[] = {"neverRecord",   "recordKeys", "pauseKeys",   "railShown",
                                     "shortcutSteps", "unblurred",  "dataMasking", "fullResolution",
                                     "reportsOff",    "updatesOff", "language",    "appearance"};
constexpr std::string_view ENTRY_KEYS[] = {"bundle", "name", "chosen"};

template <std::size_t N>
bool one_of(const std::string_view (&keys)[N], std::string_view key) {
  for (auto k : keys)
    if (k == key) return true;
  return false;
}

// An entry of "neverRecord": "/neverRecord/3", or "/0/3" in the array form.
bool is_entry_pointer(std::string_view pointer) {
  for (std::string_view list : {"/neverRecord/", "/0/"}) {
    if (!pointer.starts_with(list)) continue;
    auto rest = pointer.substr(list.size());
    return !rest.empty() && rest.find('/') == std::string_view::npos;
  }
  return false;
}

struct Bad {};  // any fault: the whole record is the defaults

std::vector<NeverApp> read_never_record(const Value& v) {
  static const base::json::RecordShape shape{
      .name = "NeverApp", .fields = {"bundle", "name", "chosen"}, .least = 2};
  if (!v.is_array()) throw Bad{};
  std::vector<NeverApp> apps;
  for (const Value& entry : v) {
    auto record = base::json::Record::open(entry, shape);
    if (!record) throw Bad{};
    auto bundle = record->required("bundle", base::json::Reader<std::string>(base::json::as_string));
    auto name = record->required("name", base::json::Reader<std::string>(base::json::as_string));
    auto chosen = record->or_default("chosen", base::json::Reader<bool>(base::json::as_bool), false);
    if (!bundle || !name || !chosen) throw Bad{};
    apps.push_back(NeverApp{std::move(*bundle), std::move(*name), *chosen});
  }
  return apps;
}

std::string read_string(const Value& v) {
  if (!v.is_string()) throw Bad{};
  return v.get<std::string>();
}

bool read_bool(const Value& v) {
  if (!v.is_boolean()) throw Bad{};
  return v.get<bool>();
}

void read_field(Preferences& p, std::string_view key, const Value& v) {
  if (key == "neverRecord") {
    p.neverRecord = read_never_record(v);
  } else if (key == "recordKeys") {
    p.recordKeys = read_string(v);
  } else if (key == "pauseKeys") {
    p.pauseKeys = read_string(v);
  } else if (key == "railShown") {
    p.railShown = read_bool(v);
  } else if (key == "shortcutSteps") {
    p.shortcutSteps = read_bool(v);
  } else if (key == "unblurred") {
    p.unblurred = capture::unblurred::read_or_none(v);
  } else if (key == "dataMasking") {
    p.dataMasking = v.is_boolean() && v.get<bool>();
  } else if (key == "fullResolution") {
    p.fullResolution = v.is_boolean() && v.get<bool>();
  } else if (key == "reportsOff") {
    // Reports stay off unless the file plainly says false.
    p.reportsOff = !(v.is_boolean() && !v.get<bool>());
  } else if (key == "updatesOff") {
    p.updatesOff = !(v.is_boolean() && !v.get<bool>());
  } else if (key == "language") {
    auto l = language::read_app_language(v);
    if (!l) throw Bad{};
    p.language = *l;
  } else if (key == "appearance") {
    auto a = appearance::read_appearance(v);
    if (!a) throw Bad{};
    p.appearance = *a;
  }
}

std::optional<Preferences> parse_record(std::string_view text) {
  base::json::ReadOptions options;
  // A repeated known key spoils the file; a repeated unknown one is skipped like any other.
  options.duplicates = base::json::Duplicates::last_wins;
  options.duplicates_of_key = [](std::string_view pointer, std::string_view key) {
    if (pointer.empty() && one_of(KEYS, key)) return base::json::Duplicates::refuse;
    if (is_entry_pointer(pointer) && one_of(ENTRY_KEYS, key)) return base::json::Duplicates::refuse;
    return base::json::Duplicates::last_wins;
  };
  auto value = base::json::parse(text, options);
  if (!value) return std::nullopt;
  Preferences p = Preferences::defaults();
  try {
    if (value->is_object()) {
      for (auto key : KEYS)
        if (auto it = value->find(std::string(key)); it != value->end()) read_field(p, key, *it);
    } else if (value->is_array()) {
      if (value->size() > std::size(KEYS)) return std::nullopt;
      for (std::size_t i = 0; i < value->size(); ++i) read_field(p, KEYS[i], (*value)[i]);
    } else {
      return std::nullopt;
    }
  } catch (const Bad&) {
    return std::nullopt;
  }
  return p;
}

// The parent folders, in the ordinary creation mode.
std::error_code make_folders(const std::filesystem::path& folder) {
  if (folder.empty()) return {};
  const auto fs = base::files::fs();
  if (fs->mkdir(folder.c_str(), 0777) == 0) return {};
  const int error = errno;
  if (error == EEXIST) {
    struct stat st {};
    if (fs->stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return std::make_error_code(std::errc::not_a_directory);
  }
  if (error != ENOENT || folder.parent_path() == folder)
    return std::error_code(error, std::generic_category());
  if (auto up = make_folders(folder.parent_path())) return up;
  if (fs->mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST) return {};
  return std::error_code(errno, std::generic_category());
}

}  // namespace

const std::vector<NeverApp>& built_in_never_record() {
  static const std::vector<NeverApp> apps = {
      {"com.1password.1password", "1Password", false}, {"com.agilebits.onepassword7", "1Password 7", false},
      {"com.bitwarden.desktop", "Bitwarden", false},   {"com.dashlane.Dashlane", "Dashlane", false},
      {"com.lastpass.LastPass", "LastPass", false},    {"com.apple.keychainaccess", "Keychain Access", false},
      {"com.apple.Passwords", "Passwords", false},
  };
  return apps;
}

Preferences Preferences::defaults() {
  Preferences p;
  p.neverRecord = built_in_never_record();
  p.recordKeys = os_words::words().record_shortcut;
  p.pauseKeys = os_words::words().pause_shortcut;
  return p;
}

std::optional<std::filesystem::path> file(std::string_view identifier) {
  auto dir = shell::paths::data_dir(identifier);
  if (!dir) return std::nullopt;
  return *dir / "preferences.json";
}

std::optional<std::filesystem::path> file(const shell::App& app) {
  auto dir = app.data_dir();
  if (!dir) return std::nullopt;
  return *dir / "preferences.json";
}

Preferences parse(std::string_view text) {
  if (auto p = parse_record(text)) return std::move(*p);
  return Preferences::defaults();
}

Preferences read(const std::filesystem::path& path) {
  auto bytes = base::files::read_whole(path);
  if (!bytes) return Preferences::defaults();
  return parse(*bytes);
}

std::string to_text(const Preferences& p) {
  base::json::Ordered o = base::json::Ordered::object();
  base::json::Ordered apps = base::json::Ordered::array();
  for (const NeverApp& app : p.neverRecord) {
    base::json::Ordered entry = base::json::Ordered::object();
    entry["bundle"] = app.bundle;
    entry["name"] = app.name;
    if (app.chosen) entry["chosen"] = true;
    apps.push_back(std::move(entry));
  }
  o["neverRecord"] = std::move(apps);
  o["recordKeys"] = p.recordKeys;
  o["pauseKeys"] = p.pauseKeys;
  o["railShown"] = p.railShown;
  o["shortcutSteps"] = p.shortcutSteps;
  base::json::Ordered unblurred = base::json::Ordered::array();
  for (auto& name : p.unblurred.names()) unblurred.push_back(name);
  o["unblurred"] = std::move(unblurred);
  if (p.dataMasking) o["dataMasking"] = true;
  if (p.fullResolution) o["fullResolution"] = true;
  if (p.reportsOff) o["reportsOff"] = true;
  if (p.updatesOff) o["updatesOff"] = true;
  if (p.language != language::AppLanguage::system) o["language"] = std::string(language::code(p.language));
  if (p.appearance != appearance::Appearance::system)
    o["appearance"] = std::string(appearance::code(p.appearance));
  // Strings from the program or from a file that read as UTF-8: the writer cannot refuse them.
  return base::json::write(o, base::json::Style::pretty).value_or("{}");
}

std::expected<void, std::error_code> write(const std::filesystem::path& path, const Preferences& record) {
  if (auto e = make_folders(path.parent_path())) return std::unexpected(e);
  base::files::WriteOptions options;
  options.temp_suffix = ".partial";
  return base::files::write_whole(path, to_text(record), options);
}

language::AppLanguage language_at_launch(std::string_view identifier) {
  auto path = file(identifier);
  return path ? read(*path).language : language::AppLanguage::system;
}

bool sends_reports_at_launch(std::string_view identifier) {
  auto path = file(identifier);
  return path ? read(*path).sends_reports() : true;
}

}  // namespace recorder_core::preferences
