#pragma once
// Secrets that run across words and lines. Recognition often cuts a key short: a separate line for the
// part after a gap, an extent that stops before the last characters, the rest on the next row,
// or a private-key block that no single line gives away. These rules widen a secret's
// rectangle to the whole secret.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "recorder_core/capture/ocr.hpp"
#include "recorder_core/capture/pii.hpp"
#include "recorder_core/capture/redact/pixels.hpp"

namespace recorder_core::capture::redact {

// Whether a text looks like a piece of a key.
bool is_a_tail(std::string_view text);
// Whether a text starts with white space and has a further word after it.
bool words_beyond(std::string_view text);
// Whether the secret at [start, end) of a text may reach beyond the recognised text: it is
// closed only where a separate word stands beside it on its line.
bool open_left(std::string_view text, std::size_t start);
bool open_right(std::string_view text, std::size_t end);

// Follows the ink to the true ends of a text whose recognised extent is too short; it only
// ever widens the rectangle.
ocr::PixelRect along_its_ink(ocr::PixelRect rect, const Pixels& pixels, bool open_left, bool open_right);

// The span rule for one secret finding at `range` of `reading` (a reading of `line`): pieces of
// the key recognised as lines of their own beside it on its row, then the ink.
ocr::PixelRect across_its_row(ocr::PixelRect rect, const ocr::Line& line, std::span<const ocr::Line> lines,
                              std::string_view reading, pii::Range range, const Pixels& pixels);

// The parts of secrets that continue on the line below, as rectangles on those lines, in line
// order. `findings` are the per-line, per-reading hits of `pii::find_in_lines`.
pii::Finding<std::vector<ocr::PixelRect>> continuations(std::span<const ocr::Line> lines,
                                                        std::span<const pii::LineFindings> findings,
                                                        const Pixels& pixels);

// A private-key block; its line height sets the block's margins.
struct KeyBlock {
  ocr::PixelRect rect;
  double line_height = 0;
  bool operator==(const KeyBlock&) const = default;
};
// Whole private-key blocks: from their opening lines, from closing lines whose opening line is
// out of view, and from runs of key lines without either.
pii::Finding<std::vector<KeyBlock>> private_keys(std::span<const ocr::Line> lines, double frame_height);

}  // namespace recorder_core::capture::redact
