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
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json_fields.hpp"
#include "base/log.hpp"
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

// The file's form: keys, what a missing or null value reads as, what is left out.
const base::json::Fields<NeverApp>& json_fields(std::type_identity<NeverApp>);
const base::json::Fields<Preferences>& json_fields(std::type_identity<Preferences>);

// ---- The file -------------------------------------------------------------------------

// preferences.json in the data folder of the identifier; none without a data folder.
std::optional<std::filesystem::path> file(std::string_view identifier);
// The running application's file, in the shell's data folder.
std::optional<std::filesystem::path> file(const shell::App& app);

// The record of JSON text; any fault gives the whole default record.
Preferences parse(std::string_view text);
// The most of the file `read` takes: a few settings and a list of apps. A larger file is
// unreadable like a broken one, and so is anything but a regular file (a FIFO, a device).
inline constexpr std::uint64_t kFileMostBytes = 4 * 1024 * 1024;
// The file's record; a missing or unreadable file gives the defaults. Never fails, never waits.
Preferences read(const std::filesystem::path& path);
// The file's text: pretty, keys in declaration order, the optional ones left out.
std::string to_text(const Preferences& record);
// Where a file that did not read is kept when a write replaces it: "preferences.json.unreadable".
std::filesystem::path kept_unreadable(const std::filesystem::path& path);
// Writes "preferences.json.partial" beside the target and renames it over; no sync. A file in
// the way that does not read (a missing one does not count) is first moved to
// `kept_unreadable`, unless something is kept there already: the first kept file is the one
// the user's settings can still be recovered from, and no later write replaces it. A failed
// write moves the file back.
std::expected<void, std::error_code> write(const std::filesystem::path& path, const Preferences& record);

// Straight from the file, before anything is held.
language::AppLanguage language_at_launch(std::string_view identifier);
bool sends_reports_at_launch(std::string_view identifier);

// While one lives, start-up reads each preferences file once: the first launch reader keeps its
// reading for the other launch reader and for `load`, which takes it; writing the file drops
// it. Without one, every reader reads the file.
class [[nodiscard]] LaunchReading {
 public:
  LaunchReading();
  ~LaunchReading();
  LaunchReading(const LaunchReading&) = delete;
  LaunchReading& operator=(const LaunchReading&) = delete;
};

// ---- The held value -------------------------------------------------------------------

// Why a kept change was not saved.
struct SaveError {
  std::error_code io;           // none: there is no data folder
  std::string message() const;  // "no data directory", or the I/O error's words
};

// The process-wide record behind its two locks, which can only be taken in one order: a
// change first takes the writer's turn, held across its save, and edits the record only
// through the turn, under the record's lock and never during I/O; readers and `load` take the
// record's lock alone, briefly. A callback gets the record, never the holder.
class HeldPreferences {
 public:
  // Whoever holds the turn is the only one changing and saving.
  class [[nodiscard]] Turn {
   public:
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

    // Runs `f` on the held record (none: nothing held yet) under the record's lock.
    template <class F>
    auto locked(F&& f) const {
      std::lock_guard lock(owner_.mutex_);
      return std::forward<F>(f)(owner_.record_);
    }
    // Whether a record is held (it may be filled by `load` right after).
    bool holds() const {
      return locked([](const std::optional<Preferences>& r) { return r.has_value(); });
    }

   private:
    friend class HeldPreferences;
    explicit Turn(HeldPreferences& owner) : owner_(owner), writing_(owner.writing_) {}
    HeldPreferences& owner_;
    std::lock_guard<std::mutex> writing_;
  };

  Turn turn() { return Turn(*this); }

  // Runs `f` on the held record (none: nothing held yet) under the record's lock.
  template <class F>
  auto read(F&& f) const {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(static_cast<const std::optional<Preferences>&>(record_));
  }
  // Holds `record`, replacing what was held, without waiting for a change under way.
  void replace(Preferences record);
  // Tests only: nothing held (after any change under way).
  void forget();

 private:
  std::mutex writing_;
  mutable std::mutex mutex_;
  std::optional<Preferences> record_;
};

HeldPreferences& held();

// Reads the running application's file and holds it, replacing what was held.
void load(const shell::App& app);
void load_from(const std::optional<std::filesystem::path>& path);
// A copy of the held record, or fresh defaults when nothing is held (nothing is stored).
Preferences current();

// One fact of the held record (of fresh defaults when nothing is held).
template <class F>
auto with(F&& read) {
  using Fact = std::decay_t<std::invoke_result_t<F&, const Preferences&>>;
  std::optional<Fact> fact =
      held().read([&](const std::optional<Preferences>& record) -> std::optional<Fact> {
        if (!record) return std::nullopt;
        return read(*record);
      });
  if (fact) return std::move(*fact);
  const Preferences fresh = Preferences::defaults();
  return Fact(read(fresh));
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

// What the user chose never to record, and shortcuts, stay out of the log.
template <>
inline constexpr bool base::log::sensitive<recorder_core::preferences::NeverApp> = true;
template <>
inline constexpr bool base::log::sensitive<recorder_core::preferences::Preferences> = true;
