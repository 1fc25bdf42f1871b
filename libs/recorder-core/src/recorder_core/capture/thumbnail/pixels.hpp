#pragma once
// The pictures the pages are shown small: icons and previews, before they are encoded.
#include <cstdint>
#include <vector>

namespace recorder_core::capture::thumbnail {

// An RGBA picture, straight alpha, rows top to bottom without gaps. It may carry more bytes
// than width × height × 4; those are ignored.
struct Pixels {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Pixels&) const = default;
};

// A pixel of at least this alpha is part of the picture; fainter ones are margin.
inline constexpr std::uint8_t kVisibleAlpha = 17;

}  // namespace recorder_core::capture::thumbnail
