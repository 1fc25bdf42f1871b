#pragma once
// Standard base64 (RFC 4648 alphabet, padded), read strictly.
#include <optional>
#include <string>
#include <string_view>

namespace base::base64 {

// The bytes the text encodes; none unless it is canonical: a multiple of four characters of the
// standard alphabet, "=" only as the last one or two, and the bits the padding leaves unused
// all zero.
std::optional<std::string> decode(std::string_view text);

}  // namespace base::base64
