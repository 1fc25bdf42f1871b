#include "recorder_core/preferences/preferences.hpp"

namespace recorder_core::preferences {

namespace {

// What a change starts from when nothing is held yet: the saved file, so that a change made
// before `load` keeps every saved preference.
Preferences starting_point(const std::optional<std::filesystem::path>& path) {
  return path ? read(*path) : Preferences::defaults();
}

}  // namespace

std::string SaveError::message() const { return io ? io.message() : "no data directory"; }

Held& HELD() {
  static Held held;
  return held;
}

std::mutex& WRITING() {
  static std::mutex writing;
  return writing;
}

void load(const shell::App& app) { load_from(file(app)); }

void load_from(const std::optional<std::filesystem::path>& path) {
  Preferences record = starting_point(path);
  std::lock_guard lock(HELD().mutex);
  HELD().record = std::move(record);
}

Preferences current() {
  {
    std::lock_guard lock(HELD().mutex);
    if (HELD().record) return *HELD().record;
  }
  return Preferences::defaults();
}

Preferences change(const shell::App& app, const Edit& edit) { return change_at(file(app), edit); }

Preferences change_at(const std::optional<std::filesystem::path>& path, const Edit& edit) {
  std::lock_guard writing(WRITING());
  bool held;
  {
    std::lock_guard lock(HELD().mutex);
    held = HELD().record.has_value();
  }
  std::optional<Preferences> first;
  if (!held) first = starting_point(path);  // read without HELD
  Preferences copy;
  {
    std::lock_guard lock(HELD().mutex);
    // `load` takes HELD alone and may have filled it meanwhile: then its record counts.
    if (!HELD().record) HELD().record = std::move(*first);
    edit(*HELD().record);
    copy = *HELD().record;
  }
  if (path) (void)write(*path, copy);
  return copy;
}

std::expected<Preferences, SaveError> change_kept(const shell::App& app, const Edit& edit) {
  return change_kept_at(file(app), edit);
}

std::expected<Preferences, SaveError> change_kept_at(const std::optional<std::filesystem::path>& path,
                                                     const Edit& edit) {
  std::lock_guard writing(WRITING());
  std::optional<Preferences> copy;
  {
    std::lock_guard lock(HELD().mutex);
    copy = HELD().record;
  }
  if (!copy) copy = starting_point(path);
  edit(*copy);
  if (!path) return std::unexpected(SaveError{});
  if (auto written = write(*path, *copy); !written) return std::unexpected(SaveError{written.error()});
  {
    std::lock_guard lock(HELD().mutex);
    HELD().record = *copy;
  }
  return std::move(*copy);
}

void reset_for_tests() {
  std::lock_guard lock(HELD().mutex);
  HELD().record.reset();
}

}  // namespace recorder_core::preferences
