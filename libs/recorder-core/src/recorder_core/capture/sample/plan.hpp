#pragma once
// Planning a sample over one covering from the still unblurred pixels, and drawing the planned
// samples after the blur: the sample's letters start at the real text's left edge, sit on its
// baseline, take the height of its letters and are squeezed by at most 12 % before they shrink.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "recorder_core/capture/ocr.hpp"
#include "recorder_core/capture/redact.hpp"
#include "recorder_core/capture/redact/pixels.hpp"
#include "recorder_core/capture/sample/font.hpp"
#include "recorder_core/capture/sample/ink.hpp"
#include "recorder_core/capture/sample/values.hpp"

namespace recorder_core::capture::sample {

using Rgb = std::array<std::uint8_t, 3>;

struct Patch {
  std::vector<float> coverage;  // row by row, width × height values in [0, 1]
  std::size_t left = 0;
  std::size_t top = 0;
  std::size_t width = 0;
  std::size_t height = 0;
  Rgb background{};  // where the coverage is 0
  Rgb ink{};         // where it is 1
};

// The sample for one covering and the mark that replaces the covering's (same kind, holding
// the old one); none leaves a plain blur and withdraws the numbers the plan gave. The caller
// holds the book's lock.
std::optional<std::pair<Patch, redact::Mark>> plan(const redact::Pixels& pixels, const redact::Mark& mark,
                                                   std::span<const Read> reads, Book& book, double scale);
// Paints every patch that fits the frame, in order.
void draw(redact::MutablePixels pixels, std::span<const Patch> patches);

// The values of a covering that get a sample, left to right: one per group of readings of the
// same place. None when no read has a place or the places are not on one row.
struct Value {
  const Read* read = nullptr;
  ocr::PixelRect place;
};
std::optional<std::vector<Value>> values_of(std::span<const Read> reads);

// A sample's glyphs along one line in font units, kerned by the font's legacy pairs.
struct Laid {
  std::vector<std::pair<unsigned, double>> glyphs;  // glyph, caret
  double caret = 0;                                 // past the last advance
};
// None when the font lacks a character.
std::optional<Laid> lay_out(const Font& font, std::string_view sample);

// A glyph in the frame: its origin in pixels and its scale in pixels per font unit.
struct Placed {
  unsigned glyph = 0;
  float x = 0;
  float y = 0;
  float sx = 0;
  float sy = 0;
};
// Fits a sample into the place of a real value with its measured ink, within the box.
std::optional<std::vector<Placed>> planned(const Font& font, const Inked& inked,
                                           std::optional<std::size_t> right_neighbour,
                                           std::string_view real_text, std::string_view sample,
                                           const Area& box);

}  // namespace recorder_core::capture::sample
