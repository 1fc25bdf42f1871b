#pragma once
// Standard base64 (RFC 4648 alphabet, padded), read strictly and written canonically.
#include <optional>
#include <string>
#include <string_view>

namespace base::base64 {

// The bytes the text encodes; none unless it is canonical: a multiple of four characters of the
// standard alphabet, "=" only as the last one or two, and the bits the padding leaves unused
// all zero.
std::optional<std::string> decode(std::string_view text);

// The bytes as canonical text: the standard alphabet, padded with "=".
std::string encode(std::string_view bytes);

}  // namespace base::base64
