#pragma once
// What the block layer hands the inline layer without recomputing it per block.
#include <cstddef>
#include <string>

#include "orlumo_ai/plain.hpp"

namespace orlumo_ai::plain {

// The most code points of a label.
std::size_t longest_label(const Labels& labels);

std::u32string inline_with(Chars text, const Labels& labels, std::size_t longest_label);

}  // namespace orlumo_ai::plain
