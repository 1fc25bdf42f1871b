#pragma once
// A frame's pixels: RGBA, 4 bytes a pixel, rows packed, top row first. One layout, read-only
// for the rules that measure and writable for the fill and the drawing.
#include <cstdint>
#include <span>

namespace recorder_core::capture::redact {

struct Pixels {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct MutablePixels {
  std::span<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  Pixels view() const { return {rgba, width, height}; }
};

}  // namespace recorder_core::capture::redact
