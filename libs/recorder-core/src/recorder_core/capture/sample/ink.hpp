#pragma once
// What the real text under a covering looks like, read from the still unblurred pixels: the
// background around it, the colour of its letters, where its ink lies and how close the next
// text is. Each answers none when the picture shows no one clear background with one distinct
// text colour; the covering is then blurred without a sample.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>

#include "recorder_core/capture/redact/pixels.hpp"

namespace recorder_core::capture::sample {

// Frame pixels; right and bottom exclusive.
struct Area {
  std::size_t left = 0;
  std::size_t top = 0;
  std::size_t right = 0;
  std::size_t bottom = 0;

  bool empty() const { return right <= left || bottom <= top; }
  std::size_t width() const { return right > left ? right - left : 0; }
  std::size_t height() const { return bottom > top ? bottom - top : 0; }
  // The smallest area holding both (`and` is a word of the language).
  Area united(const Area& other) const;
  bool operator==(const Area&) const = default;
};

struct Inked {
  Area ink_box;               // all the value's ink, descenders included
  std::size_t body_left = 0;  // the first column with ink above the baseline
  std::size_t body_top = 0;   // the letters' top row
  std::size_t baseline = 0;   // the row just below the letters' body
  bool operator==(const Inked&) const = default;
};

using Colour = std::array<double, 3>;  // R, G, B

// The background just outside the area: the most common colour of a 2-pixel band 1 pixel
// away, when colours close to it make at least half of the band.
std::optional<Colour> background_around(const redact::Pixels& frame, const Area& area);
// The strongest ink within the area: the pixels at least 80 % as far from the background as
// the farthest, when that one stands out by 48 or more.
std::optional<Colour> ink_within(const redact::Pixels& frame, const Area& area, const Colour& background);
// One value's ink, searched in its area widened up and down within the covering's box.
std::optional<Inked> inked(const redact::Pixels& frame, const Area& area, const Area& box,
                           const Colour& background, const Colour& ink);
// The nearest other text left and right of the value: the column just past it on the left,
// its first column on the right.
std::pair<std::optional<std::size_t>, std::optional<std::size_t>> neighbours(const redact::Pixels& frame,
                                                                             const Inked& inked,
                                                                             const Colour& background,
                                                                             const Colour& ink);
// Channel by channel; the list is never empty where it is used.
Colour mean(std::span<const Colour> colours);

}  // namespace recorder_core::capture::sample
