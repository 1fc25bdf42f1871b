#pragma once
// Unicode on ICU's root locale (never the process locale), and small UTF-8/UTF-16 helpers.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base::unicode {

constexpr char32_t REPLACEMENT = U'\uFFFD';

bool is_valid_utf8(std::string_view text);

// Invalid sequences become U+FFFD, one per maximal invalid subpart (as the WHATWG decoder).
std::string lossy(std::string_view text);
std::u32string decode_lossy(std::string_view text);

void append_utf8(std::string& out, char32_t c);
std::string encode(std::u32string_view scalars);

// The scalar starting at `offset` and its byte length; none at the end or on an invalid
// sequence.
struct Decoded {
  char32_t scalar;
  std::size_t length;
};
std::optional<Decoded> decode_at(std::string_view text, std::size_t offset);

// Counts of valid UTF-8 text; an invalid sequence counts as one U+FFFD per subpart.
std::size_t count_code_points(std::string_view text);
std::size_t count_utf16(std::string_view text);

// The longest prefix holding at most `n` code points / UTF-16 units, never splitting a
// character or a surrogate pair.
std::string_view cut_code_points(std::string_view text, std::size_t n);
std::string_view cut_utf16(std::string_view text, std::size_t n);

// UTF-16 conversion: invalid UTF-8 becomes U+FFFD as in `lossy`; a lone surrogate becomes U+FFFD.
std::u16string to_utf16(std::string_view text);
std::string from_utf16(std::u16string_view units);

// Full case mapping in the root locale ("ß" upper-cases to "SS").
std::string to_upper(std::string_view text);
std::string to_lower(std::string_view text);

// Properties.
bool is_white_space(char32_t c);  // Unicode White_Space
bool is_alphabetic(char32_t c);
bool is_numeric(char32_t c);    // Numeric_Type other than none
bool is_alphanumeric(char32_t c);  // alphabetic or numeric
bool is_lowercase(char32_t c);  // Lowercase property
bool is_uppercase(char32_t c);
bool is_white_space(std::string_view text);  // every character is White_Space (true when empty)

// White_Space trims and split (runs of White_Space separate words; no empty words).
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
std::vector<std::string_view> split_white_space(std::string_view text);

}  // namespace base::unicode
