#include "recorder_core/preferences/preferences.hpp"

#include "base/expected.hpp"
#include "recorder_core/preferences/launch_reading.hpp"
#include "recorder_core/startup.hpp"

namespace recorder_core::preferences {

namespace {

// What a change starts from when nothing is held yet: the saved file, so that a change made
// before `load` keeps every saved preference.
Preferences starting_point(const std::optional<std::filesystem::path>& path) {
  return path ? launch_reading::read(*path) : Preferences::defaults();
}

}  // namespace

std::string SaveError::message() const { return io ? io.message() : "no data directory"; }

void HeldPreferences::replace(Preferences record) {
  std::lock_guard lock(mutex_);
  record_ = std::move(record);
}

void HeldPreferences::forget() {
  auto turn = this->turn();
  turn.locked([](std::optional<Preferences>& record) { record.reset(); });
}

HeldPreferences& held() {
  static HeldPreferences value;
  return value;
}

void load(const shell::App& app) { load_from(file(app)); }

void load_from(const std::optional<std::filesystem::path>& path) {
  held().replace(path ? launch_reading::take(*path) : Preferences::defaults());
}

Preferences current() {
  if (auto copy = held().read([](const std::optional<Preferences>& record) { return record; }))
    return std::move(*copy);
  return Preferences::defaults();
}

Preferences change(const shell::App& app, const Edit& edit) { return change_at(file(app), edit); }

Preferences change_at(const std::optional<std::filesystem::path>& path, const Edit& edit) {
  auto turn = held().turn();
  std::optional<Preferences> first;
  if (!turn.holds()) first = starting_point(path);  // read outside the record's lock
  Preferences copy = turn.locked([&](std::optional<Preferences>& record) {
    // `load` takes the record's lock alone and may have filled it meanwhile: then its record counts.
    if (!record) record = std::move(*first);
    edit(*record);
    return *record;
  });
  if (path) (void)write(*path, copy);
  return copy;
}

std::expected<Preferences, SaveError> change_kept(const shell::App& app, const Edit& edit) {
  return change_kept_at(file(app), edit);
}

std::expected<Preferences, SaveError> change_kept_at(const std::optional<std::filesystem::path>& path,
                                                     const Edit& edit) {
  auto turn = held().turn();
  std::optional<Preferences> copy =
      turn.locked([](const std::optional<Preferences>& record) { return record; });
  if (!copy) copy = starting_point(path);
  edit(*copy);
  if (!path) return std::unexpected(SaveError{});
  BASE_TRY(write(*path, *copy), [](std::error_code io) { return SaveError{io}; });
  turn.locked([&](std::optional<Preferences>& record) { record = *copy; });
  return std::move(*copy);
}

void reset_for_tests() { held().forget(); }

}  // namespace recorder_core::preferences

namespace recorder_core::startup {

Callees::Preferences Callees::Preferences::standard() {
  return {
      .sends_reports_at_launch = preferences::sends_reports_at_launch,
      .load = [](shell::App& app) { preferences::load(app); },
      .appearance = preferences::appearance,
  };
}

}  // namespace recorder_core::startup
