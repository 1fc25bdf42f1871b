#pragma once
// Stand-in until preferences land: only what start-up reads.
#include <filesystem>
#include <optional>
#include <string_view>

#include "appearance.hpp"

namespace recorder_core::preferences {

// The path of preferences.json for the identifier; none without a data folder.
std::optional<std::filesystem::path> file(std::string_view identifier);
// Straight from the file: false only when it says "reportsOff": true.
bool sends_reports_at_launch(std::string_view identifier);
// Makes the file the held preferences (nothing is held yet).
inline void load() {}
// The Appearance preference (the default until preferences are held).
inline appearance::Appearance appearance() { return appearance::Appearance::system; }

}  // namespace recorder_core::preferences
