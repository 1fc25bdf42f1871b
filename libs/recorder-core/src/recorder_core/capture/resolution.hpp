#pragma once
// One pixel a point or the display's full density: the switch, the copy of it in force for
// the recording under way, and the area-weighted shrink of RGBA pixels.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/names.hpp"
#include "shell/app.hpp"

namespace recorder_core::capture::resolution {

// Whether the recording under way captures at full resolution: set from the switch when a
// recording or a recapture starts, read once per shot.
inline std::atomic<bool> IN_FORCE{false};

enum class Refused { notWritten };
constexpr auto names_of(Refused) { return base::names<Refused>({{Refused::notWritten, "notWritten"}}); }
inline std::string_view code(Refused r) { return base::code_of(r); }

// The switch as the preferences hold it.
bool full_resolution();
// Saves the switch; answers it as saved, or notWritten when the preferences could not be
// written (they stay as they were).
std::expected<bool, Refused> set_full_resolution(const shell::App& app, bool on);

// One source pixel's part of a destination pixel.
struct Share {
  std::size_t source = 0;
  float weight = 0;
  bool operator==(const Share&) const = default;
};
// For each destination index, the source pixels its area [i × scale, (i + 1) × scale) covers.
std::vector<std::vector<Share>> shares(double scale, std::size_t destination, std::size_t source);

// RGBA pixels of sw × sh shrunk to dw × dh by area. Empty when a destination side is 0; none
// when a source side is 0 or the pixels are fewer than sw × sh × 4.
std::optional<std::vector<std::uint8_t>> shrunk(std::span<const std::uint8_t> pixels, std::uint32_t sw,
                                                std::uint32_t sh, std::uint32_t dw, std::uint32_t dh);

}  // namespace recorder_core::capture::resolution
