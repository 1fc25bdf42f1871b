#pragma once
// The small predicates that judge a pattern's match, and the key forms paired with one.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "recorder_core/capture/pii/found.hpp"
#include "recorder_core/capture/pii/patterns.hpp"

namespace recorder_core::capture::pii {

inline constexpr std::array<std::string_view, 14> SIZE_UNITS = {
    "KB", "MB", "GB", "TB", "PB", "KIB", "MIB", "GIB", "TIB", "KBPS", "MBPS", "GBPS", "MHZ", "GHZ"};

struct CheckedSecret {
  Regex pattern;
  bool (*check)(std::string_view group_1);
};
const std::array<CheckedSecret, 3>& CHECKED_SECRETS();

// The match range without its leading boundary character (a range from a match in `text`).
Range after_the_mark(std::string_view text, Range range);

// Whether a street or postcode match may end before `rest`.
bool lets_it_end(Ends ends, std::string_view matched, std::string_view rest);
// Whether the text after a town ends an address part.
bool ends_a_part(std::string_view rest);
// The total length of the stretches of three or more ASCII small letters.
std::size_t lower_stretches(std::string_view text);
// Whether the word is a size or rate unit ("GB", "kbps", "MHz.").
bool is_a_size(std::optional<std::string_view> word);
bool not_a_word(std::string_view s);
bool holds_a_hooks_token(std::string_view s);
// Whether a run of key characters looks random; `first_is_word` counts the first
// "/"-separated piece as a word (a host's top-level domain before a path).
Finding<bool> is_a_random_key(std::string_view run, bool first_is_word);
// Whether a recognised line has the shape of a line of key material.
bool could_be_key_body(std::string_view line);
// A line of key material that holds a secret of its own: the shape of a key line, at least 40
// characters, and a secret hit of `find`.
Finding<bool> is_key_body(std::string_view line);
Finding<bool> opens_private_key(std::string_view line);
Finding<bool> closes_private_key(std::string_view line);

}  // namespace recorder_core::capture::pii
