#pragma once
// A frame's pixels: RGBA, 4 bytes a pixel, rows packed, top row first. One layout, read-only
// for the rules that measure and writable for the fill and the drawing.
#include <cstddef>
#include <cstdint>
#include <span>

namespace recorder_core::capture::redact::detail {
// Whether a buffer holds width × height pixels (false when that count overflows).
inline bool holds(std::size_t bytes, std::uint32_t width, std::uint32_t height) {
  std::uint64_t needed = 0;
  return !__builtin_mul_overflow(std::uint64_t{width} * height, std::uint64_t{4}, &needed) && needed <= bytes;
}
}  // namespace recorder_core::capture::redact::detail

namespace recorder_core::capture::redact {

struct Pixels {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool whole() const { return detail::holds(rgba.size(), width, height); }
};

struct MutablePixels {
  std::span<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  Pixels view() const { return {rgba, width, height}; }
  bool whole() const { return detail::holds(rgba.size(), width, height); }
};

}  // namespace recorder_core::capture::redact
