#pragma once
// The blur and tint that hide a frame's marks: each box becomes a heavily smoothed, lightened
// picture of its surroundings, with a light grey-green rim on every side inside the picture.
#include <cstddef>
#include <cstdint>
#include <span>

#include "recorder_core/capture/redact.hpp"
#include "recorder_core/capture/redact/pixels.hpp"

namespace recorder_core::capture::redact {

enum class [[nodiscard]] Filled{
    Done,
    ShortBuffer,  // fewer bytes than width × height × 4: nothing was changed
};

// Sizes in pixels that follow from a frame's scale (not a positive finite number counts as 1).
struct FillSizes {
  std::uint64_t rim = 1;    // the rim's width
  std::uint64_t cell = 12;  // the averaging cell's side and the blur radius
};
FillSizes fill_sizes(double scale);

// Every block is computed from the unchanged pixels before any is written, so overlapping
// marks never blur each other's output; the later block wins where they overlap.
[[nodiscard]] Filled fill(MutablePixels pixels, std::span<const Mark> marks, double scale);

enum class Along { rows, columns };
// One box-blur pass, in place, over f32 (red, green, blue) triples, row by row.
void blurred(std::span<float> rgb, std::size_t width, std::size_t height, std::size_t radius, Along along);

}  // namespace recorder_core::capture::redact
