#pragma once
// The one reading of preferences.json that start-up shares (see `LaunchReading`).
#include <filesystem>

#include "recorder_core/preferences/preferences.hpp"

namespace recorder_core::preferences::launch_reading {

// The file's record: while a `LaunchReading` lives, the reading kept for the path (read and
// kept now if there is none); otherwise a reading of its own.
Preferences read(const std::filesystem::path& path);
// The same, and the kept reading is given up to the caller.
Preferences take(const std::filesystem::path& path);
// The file at the path was written: a reading kept of it no longer stands.
void forget(const std::filesystem::path& path);

}  // namespace recorder_core::preferences::launch_reading
