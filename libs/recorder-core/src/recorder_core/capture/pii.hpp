#pragma once
// Finding personal information and secrets in one piece of text: a recognised line, or a
// control's label or value. Every hit is a byte range of the caller's text with its kind.
//
// Fails closed: when a search cannot be completed (a resource limit of the engine, or a text
// that is not valid UTF-8) the whole result is withheld, and callers treat the text as
// holding personal data.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "recorder_core/capture/ocr.hpp"
#include "recorder_core/capture/pii/checks.hpp"
#include "recorder_core/capture/pii/found.hpp"
#include "recorder_core/capture/pii/patterns.hpp"

namespace recorder_core::capture::pii {

// The hits of a text, sorted by start, positions in that text.
Finding<std::vector<Found>> find(std::string_view text);
// Every candidate the detectors offered for the same text, in the order offered.
Finding<std::vector<Found>> tried(std::string_view text);
// The ranges of `find`, kinds dropped; a withheld text is one range over all of it, so the
// caller blurs the whole line rather than nothing.
std::vector<Range> ranges(std::string_view text);

// The hits of recognised lines: one list per line, in line order, holding `find` of each
// reading (the main text first, then the alternatives). Withheld when any reading is.
using LineFindings = std::vector<std::vector<Found>>;
Finding<std::vector<LineFindings>> find_in_lines(std::span<const ocr::Line> lines);

// The look-alike normalisation: Greek and Cyrillic letters that look Latin become Latin.
// `map` has one entry per byte of `text` (the offset in the caller's text of the character
// that produced it) and a final one, the caller's text length.
struct AsRead {
  std::string text;
  std::vector<std::size_t> map;
};
std::optional<AsRead> as_read(std::string_view text);

// Runs every detector, in order, on an already normalised text; appends every candidate to
// `tried`.
Finding<std::vector<Found>> found_trying(std::string_view text, std::vector<Found>& tried);

// The one acceptance rule: the earlier hit wins an overlap, except that overlapping secrets
// become their union.
void add_hit(std::vector<Found>& kept, std::vector<Found>& tried, std::size_t start, std::size_t end,
             FoundKind kind);

// An ASCII capital, an ASCII small letter and an ASCII digit, anywhere.
bool mixed(std::string_view text);

}  // namespace recorder_core::capture::pii

template <>
inline constexpr bool base::log::sensitive<recorder_core::capture::pii::AsRead> = true;
