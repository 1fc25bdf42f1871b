#pragma once
// White space and lengths as the whole AI client counts them: lengths in UTF-16 code units (as
// the web side counts), and one white-space set for every trim and collapse.
#include <cstddef>
#include <string>
#include <string_view>

namespace orlumo_ai::text {

// U+0009..U+000D, U+0020, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F,
// U+3000 and U+FEFF; not U+0085.
bool is_space(char32_t c);

// Parts of the text itself, no copy. An invalid UTF-8 sequence is never white space.
std::string_view js_trim(std::string_view text);
std::string_view js_trim_end(std::string_view text);

// Every run of white space becomes one U+0020; none is left at either end.
std::string collapse_spaces(std::string_view text);

// The longest prefix of whole characters whose UTF-16 length is at most `limit`.
std::string capped(std::string_view text, std::size_t limit);

}  // namespace orlumo_ai::text
