#pragma once
// Where a library guide was recorded, and whether that lets it run on this computer.
#include <optional>
#include <string>
#include <string_view>

#include "recorder_core/session/manifest/records.hpp"

namespace recorder_core::session::library_run {

// The system an app key belongs to: "windows" for a window class or a path-like key, "macos"
// for a bundle identifier; none for any other key.
std::optional<std::string> app_key_system(std::string_view key);
// The system the manifest names, else the one its steps' app keys agree on; none otherwise.
std::optional<std::string> recorded_on(const manifest::Manifest& manifest);
// True when the guide names no system, or this one.
bool runs_here(const manifest::Manifest& manifest);

}  // namespace recorder_core::session::library_run
