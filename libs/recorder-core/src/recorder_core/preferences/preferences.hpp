#pragma once
// The user's preferences: the record preferences.json holds, the file, and the one
// process-wide value every reader and every change goes through.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "recorder_core/appearance.hpp"
#include "recorder_core/capture/unblurred.hpp"
#include "recorder_core/language/language.hpp"
#include "shell/app.hpp"

namespace recorder_core::preferences {

// An application whose windows and clicks are never recorded.
struct NeverApp {
  std::string bundle;  // same application: equal ignoring ASCII case
  std::string name;
  bool chosen = false;  // the user picked it; built-in entries carry false
  bool operator==(const NeverApp&) const = default;
};

// The password managers and keychains no recording may see.
const std::vector<NeverApp>& built_in_never_record();

struct Preferences {
  std::vector<NeverApp> neverRecord;
  std::string recordKeys;
  std::string pauseKeys;
  bool railShown = true;
  bool shortcutSteps = false;
  capture::unblurred::Unblurred unblurred;
  bool dataMasking = false;
  bool fullResolution = false;
  bool reportsOff = false;
  bool updatesOff = false;
  language::AppLanguage language = language::AppLanguage::system;
  appearance::Appearance appearance = appearance::Appearance::system;

  // The seven built-in entries and the running system's shortcuts.
  static Preferences defaults();
  bool sends_reports() const { return !reportsOff; }
  bool checks_for_updates() const { return !updatesOff; }
  bool operator==(const Preferences&) const = default;
};

// ---- The file -------------------------------------------------------------------------

// preferences.json in the data folder of the identifier; none without a data folder.
std::optional<std::filesystem::path> file(std::string_view identifier);
// The running application's file, in the shell's data folder.
std::optional<std::filesystem::path> file(const shell::App& app);

// The record of JSON text; any fault gives the whole default record.
Preferences parse(std::string_view text);
// The file's record; a missing or unreadable file gives the defaults. Never fails.
Preferences read(const std::filesystem::path& path);
// The file's text: pretty, keys in declaration order, the optional ones left out.
std::string to_text(const Preferences& record);
// Writes "preferences.json.partial" beside the target and renames it over; no sync.
std::expected<void, std::error_code> write(const std::filesystem::path& path, const Preferences& record);

// Straight from the file, before anything is held.
language::AppLanguage language_at_launch(std::string_view identifier);
bool sends_reports_at_launch(std::string_view identifier);

// ---- The held value -------------------------------------------------------------------

// Why a kept change was not saved.
struct SaveError {
  std::error_code io;           // none: there is no data folder
  std::string message() const;  // "no data directory", or the I/O error's words
};

struct Held {
  std::mutex mutex;
  std::optional<Preferences> record;
};
// The process-wide value; taken after WRITING, never during I/O.
Held& HELD();
// Whoever holds it is the only one changing and saving.
std::mutex& WRITING();

// Reads the running application's file and holds it, replacing what was held.
void load(const shell::App& app);
void load_from(const std::optional<std::filesystem::path>& path);
// A copy of the held record, or fresh defaults when nothing is held (nothing is stored).
Preferences current();

// One fact of the held record (of fresh defaults when nothing is held).
template <class F>
auto with(F&& read) {
  std::unique_lock lock(HELD().mutex);
  if (HELD().record) return read(static_cast<const Preferences&>(*HELD().record));
  lock.unlock();
  const Preferences fresh = Preferences::defaults();
  return read(fresh);
}

using Edit = std::function<void(Preferences&)>;

// Applies the edit to the held record (the file's record when nothing is held yet) and saves;
// the edit holds even when the save fails.
Preferences change(const shell::App& app, const Edit& edit);
Preferences change_at(const std::optional<std::filesystem::path>& path, const Edit& edit);
// Saves the edited copy first; only a saved edit is held.
std::expected<Preferences, SaveError> change_kept(const shell::App& app, const Edit& edit);
std::expected<Preferences, SaveError> change_kept_at(const std::optional<std::filesystem::path>& path,
                                                     const Edit& edit);

// Tests only: nothing held.
void reset_for_tests();

// The appearance preference (start-up applies it).
inline appearance::Appearance appearance() {
  return with([](const Preferences& p) { return p.appearance; });
}

}  // namespace recorder_core::preferences
