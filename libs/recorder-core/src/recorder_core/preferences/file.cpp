#include <cerrno>
#include <mutex>
#include <optional>
#include <utility>

#include "base/expected.hpp"
#include "base/files.hpp"
#include "base/json_fields.hpp"
#include "recorder_core/os_words/os_words.hpp"
#include "recorder_core/own_files.hpp"
#include "recorder_core/preferences/launch_reading.hpp"
#include "recorder_core/preferences/preferences.hpp"
#include "shell/paths.hpp"

namespace recorder_core::preferences {

namespace {

namespace json = base::json;
using json::Value;

// The flags and the blur switches read anything present, null included, by their owner's
// lenient rule and never fail; a missing key keeps the start value. No presence says that: a
// defaulted field refuses null and an or_default one keeps the start value for it.
template <class M>
json::Field<Preferences> lenient(json::Field<Preferences> f, M Preferences::*member, M (*read)(const Value&)) {
  f.read = [member, read](const Value* v, Preferences& into) -> json::Result<void> {
    if (v != nullptr) into.*member = read(*v);
    return {};
  };
  return f;
}

json::Field<Preferences> lenient_flag(std::string_view key, bool Preferences::*member, bool (*read)(const Value&)) {
  return lenient(
      json::field(key, member, {.presence = json::Presence::defaulted, .written = json::Written::unless_default}),
      member, read);
}

bool only_true(const Value& v) { return v.is_boolean() && v.get<bool>(); }
// Reports and update checks stay off unless the file plainly says false.
bool unless_false(const Value& v) { return !(v.is_boolean() && !v.get<bool>()); }

// The blur switches, as the list of the kinds left unblurred.
json::Field<Preferences> unblurred_field() {
  return lenient(json::field("unblurred", &Preferences::unblurred,
                             {.presence = json::Presence::defaulted,
                              .write = [](const capture::unblurred::Unblurred& u) { return u.to_json(); }}),
                 &Preferences::unblurred, capture::unblurred::read_or_none);
}

}  // namespace

const std::vector<NeverApp>& built_in_never_record() {
  static const std::vector<NeverApp> kApps = {
      {"com.1password.1password", "1Password", false}, {"com.agilebits.onepassword7", "1Password 7", false},
      {"com.bitwarden.desktop", "Bitwarden", false},   {"com.dashlane.Dashlane", "Dashlane", false},
      {"com.lastpass.LastPass", "LastPass", false},    {"com.apple.keychainaccess", "Keychain Access", false},
      {"com.apple.Passwords", "Passwords", false},
  };
  return kApps;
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

const json::Fields<NeverApp>& json_fields(std::type_identity<NeverApp>) {
  static const json::Fields<NeverApp> kFields{
      "NeverApp",
      {
          json::field("bundle", &NeverApp::bundle),
          json::field("name", &NeverApp::name),
          json::field("chosen", &NeverApp::chosen,
                      {.presence = json::Presence::or_default, .written = json::Written::unless_default}),
      },
      {.repeats = json::Repeats::declared_refused}};
  return kFields;
}

const json::Fields<Preferences>& json_fields(std::type_identity<Preferences>) {
  constexpr auto kDefaulted = json::Presence::defaulted;
  // Declaration order: the order of the array form and of the written file.
  static const json::Fields<Preferences> kFields{
      "Preferences",
      {
          json::field("neverRecord", &Preferences::neverRecord, {.presence = kDefaulted}),
          json::field("recordKeys", &Preferences::recordKeys, {.presence = kDefaulted}),
          json::field("pauseKeys", &Preferences::pauseKeys, {.presence = kDefaulted}),
          json::field("railShown", &Preferences::railShown, {.presence = kDefaulted}),
          json::field("shortcutSteps", &Preferences::shortcutSteps, {.presence = kDefaulted}),
          unblurred_field(),
          lenient_flag("dataMasking", &Preferences::dataMasking, only_true),
          lenient_flag("fullResolution", &Preferences::fullResolution, only_true),
          lenient_flag("reportsOff", &Preferences::reportsOff, unless_false),
          lenient_flag("updatesOff", &Preferences::updatesOff, unless_false),
          json::field("language", &Preferences::language,
                      {.presence = kDefaulted,
                       .written = json::Written::unless_default,
                       .read = language::read_app_language}),
          json::field("appearance", &Preferences::appearance,
                      {.presence = kDefaulted,
                       .written = json::Written::unless_default,
                       .read = appearance::read_appearance}),
      },
      // A repeated known key spoils the file; a repeated unknown one is skipped like any other.
      {.repeats = json::Repeats::declared_refused}};
  return kFields;
}

namespace {

std::optional<Preferences> parsed(std::string_view text) {
  json::ReadOptions options;
  options.duplicates_of_key = json::repeats_of<Preferences>(json::Duplicates::last_wins);
  Preferences p = Preferences::defaults();
  auto value = json::parse(text, options);
  if (!value || !json::fields_of<Preferences>().read_into(*value, p)) return std::nullopt;
  return p;
}

enum class Found { missing, read, unreadable };

struct Reading {
  Found found;
  Preferences record;
  std::string why;  // why an unreadable file is not used
};

constexpr base::files::WholeRead kRead{.follow = base::files::Follow::yes, .at_most = kFileMostBytes};

Reading reading_of(const std::filesystem::path& path) {
  auto bytes = base::files::read_whole(path, kRead);
  if (!bytes) {
    if (own_files::missing(bytes.error())) return {Found::missing, Preferences::defaults(), {}};
    return {Found::unreadable, Preferences::defaults(), own_files::why_unreadable(bytes.error(), kRead)};
  }
  auto record = parsed(*bytes);
  if (!record) return {Found::unreadable, Preferences::defaults(), "not preferences"};
  return {Found::read, std::move(*record), {}};
}

// Moves a file in the way that does not read to where it is kept, once: whether it moved, or
// why the write must not go on (the file would be lost).
std::expected<bool, std::error_code> keep_if_unreadable(const std::filesystem::path& path) {
  if (reading_of(path).found != Found::unreadable) return false;
  const auto fs = base::files::fs();
  const auto kept = kept_unreadable(path);
  struct stat st {};
  if (fs->lstat(kept.c_str(), &st) == 0) return false;
  if (errno != ENOENT) return std::unexpected(std::error_code(errno, std::generic_category()));
  if (fs->rename(path.c_str(), kept.c_str()) != 0)
    return std::unexpected(std::error_code(errno, std::generic_category()));
  return true;
}

// The reading start-up shares while a `LaunchReading` lives.
struct AtLaunch {
  std::mutex mutex;
  int open = 0;
  std::optional<std::pair<std::filesystem::path, Preferences>> kept;
};

AtLaunch& at_launch() {
  static AtLaunch value;
  return value;
}

}  // namespace

Preferences parse(std::string_view text) { return parsed(text).value_or(Preferences::defaults()); }

Preferences read(const std::filesystem::path& path) {
  Reading r = reading_of(path);
  if (r.found == Found::unreadable) own_files::not_used(path, r.why, "the default preferences are used");
  return std::move(r.record);
}

std::string to_text(const Preferences& p) {
  // Strings from the program or from a file that read as UTF-8: the writer cannot refuse them.
  return json::write(json::to_ordered(p), json::Style::pretty).value_or("{}");
}

std::filesystem::path kept_unreadable(const std::filesystem::path& path) {
  auto kept = path;
  kept += ".unreadable";
  return kept;
}

std::expected<void, std::error_code> write(const std::filesystem::path& path, const Preferences& record) {
  if (auto e = base::files::make_folders(path.parent_path())) return std::unexpected(e);
  BASE_TAKE(moved, keep_if_unreadable(path));
  base::files::WriteOptions options;
  options.temp_suffix = ".partial";
  auto written = base::files::write_whole(path, to_text(record), options);
  if (!written && moved) (void)base::files::fs()->rename(kept_unreadable(path).c_str(), path.c_str());
  if (written && moved)
    own_files::not_used(path, "it did not read", "set aside as " + kept_unreadable(path).filename().string());
  launch_reading::forget(path);
  return written;
}

language::AppLanguage language_at_launch(std::string_view identifier) {
  auto path = file(identifier);
  return path ? launch_reading::read(*path).language : language::AppLanguage::system;
}

bool sends_reports_at_launch(std::string_view identifier) {
  auto path = file(identifier);
  return path ? launch_reading::read(*path).sends_reports() : true;
}

LaunchReading::LaunchReading() {
  std::lock_guard lock(at_launch().mutex);
  ++at_launch().open;
}

LaunchReading::~LaunchReading() {
  std::lock_guard lock(at_launch().mutex);
  if (--at_launch().open == 0) at_launch().kept.reset();
}

namespace launch_reading {

Preferences read(const std::filesystem::path& path) {
  AtLaunch& shared = at_launch();
  std::lock_guard lock(shared.mutex);
  if (shared.open == 0) return preferences::read(path);
  if (!shared.kept || shared.kept->first != path) shared.kept.emplace(path, preferences::read(path));
  return shared.kept->second;
}

Preferences take(const std::filesystem::path& path) {
  AtLaunch& shared = at_launch();
  std::lock_guard lock(shared.mutex);
  if (shared.kept && shared.kept->first == path) {
    Preferences record = std::move(shared.kept->second);
    shared.kept.reset();
    return record;
  }
  return preferences::read(path);
}

void forget(const std::filesystem::path& path) {
  AtLaunch& shared = at_launch();
  std::lock_guard lock(shared.mutex);
  if (shared.kept && shared.kept->first == path) shared.kept.reset();
}

}  // namespace launch_reading

}  // namespace recorder_core::preferences
