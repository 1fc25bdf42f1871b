#pragma once
// Rewrites of a saved guide's manifest, each from the old bytes to the new; none when the old
// bytes do not read.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "recorder_core/session/manifest/records.hpp"

namespace recorder_core::session::manifest {

// (frame file in the recording folder, frame file in the guide folder).
using Rename = std::pair<std::string, std::string>;

struct Appended {
  std::string bytes;
  std::vector<Rename> renames;
};

// The recording's steps added at the end of the guide, numbered on from the guide's highest
// sequence number (steps, their text steps and removed ones); none when the guide does not
// read, a frame is a covering, a display is out of range, or the result fails the check.
std::optional<Appended> appended(std::string_view guide, const Manifest& recording);
std::optional<std::string> repaired(std::string_view bytes, std::uint64_t seq, const Value& repair);
std::optional<std::string> retitled(std::string_view bytes, const std::optional<std::string>& title);
std::optional<std::string> collected(std::string_view bytes, const std::optional<std::string>& name);
std::optional<std::string> discarded(std::string_view bytes);

}  // namespace recorder_core::session::manifest
