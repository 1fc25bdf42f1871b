#pragma once
// Between the block and the inline layer; no other user.
#include <algorithm>
#include <cstddef>
#include <string>

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "orlumo_ai/plain.hpp"

namespace orlumo_ai::plain {

// An ASCII class (base/ascii.hpp) asked of a scalar value: nothing past ASCII is in one.
inline bool is_ascii(char32_t c, bool (*is)(char)) { return c < 0x80 && is(static_cast<char>(c)); }
inline bool is_white(char32_t c) { return base::unicode::is_white_space(c); }
inline bool is_blank(Chars s) { return std::ranges::all_of(s, is_white); }

// What the block layer hands the inline layer without recomputing it per block: the most
// code points of a label.
std::size_t longest_label(const Labels& labels);

std::u32string inline_with(Chars text, const Labels& labels, std::size_t longest_label);

}  // namespace orlumo_ai::plain
