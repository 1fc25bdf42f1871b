#pragma once
// The chosen target across restarts: target.json in the data folder, written at every change
// and loaded once at start-up. No pid and no window survive a restart.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "base/json_fields.hpp"
#include "recorder_core/capture/target.hpp"
#include "shell/app.hpp"

namespace recorder_core::capture::target::remembered {

struct Remembered {
  Kind kind = Kind::screen;
  std::optional<ChosenDisplay> display;
  std::optional<ChosenApp> app;  // its pid always none
  bool operator==(const Remembered&) const = default;

  // Kind, display and app of the choice, without the pid; the window is dropped.
  static Remembered of(const Choice& choice);
};
// "kind", "display", "app"; every key may be missing; the array form reads the same.
const base::json::Fields<Remembered>& json_fields(std::type_identity<Remembered>);

// The file's bytes for the choice: compact, display and app left out when none.
std::string written(const Choice& choice);
// The choice the file's bytes load as: the empty choice when they do not read; "window"
// loads as "screen".
Choice loaded(std::string_view bytes);

// The most bytes target.json is read with: a larger file reads as unreadable.
inline constexpr std::uint64_t kMostBytes = 64 * 1024;

// target.json in the data folder; none when the shell cannot name that folder.
std::optional<std::filesystem::path> remembered_path(const shell::App& app);
// Writes target.json.partial beside it, then renames it over; the old file stays whole on
// failure.
std::expected<void, std::error_code> write_remembered(const std::filesystem::path& path,
                                                      const Choice& choice);
// Puts the remembered target into CHOSEN: the empty choice when the file is missing, or
// (said in the log) cannot be read or does not read as a target.
void load(const shell::App& app);

}  // namespace recorder_core::capture::target::remembered
