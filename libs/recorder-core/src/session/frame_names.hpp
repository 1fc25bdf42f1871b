#pragma once
// The names of a recording's frame files: "step-N.webp" for the recorded frame of step N and
// "step-N-covered-M.webp" for its M-th covering. Only names are looked at; no file is touched.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace recorder_core::session::frame_names {

bool is_base_name(std::string_view name);

struct CoveringParts {
  std::string base;      // "step-N.webp"
  std::uint32_t number;  // M, at least 1, written without leading zeros
};
std::optional<CoveringParts> covering_parts(std::string_view name);

// The recorded frame's path for a frame file (itself for a recorded frame), or none for a
// name that is no frame's.
std::optional<std::filesystem::path> base_of(const std::filesystem::path& frame);

}  // namespace recorder_core::session::frame_names
