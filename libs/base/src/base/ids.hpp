#pragma once
// Random ids: 16 bytes from the system's random source, written as 32 lowercase hex digits.
#include <array>
#include <span>
#include <cstdint>
#include <string>
#include <string_view>

namespace base::ids {

// Fills the buffer from getrandom(2); retries on EINTR and short reads. A random source
// that fails is a broken system, so it aborts rather than hand out a guessable id.
void random_bytes(std::span<std::uint8_t> out);

// 32 lowercase hex digits of 16 fresh random bytes.
std::string random_id();

// Lowercase hex of any bytes.
std::string hex(std::span<const std::uint8_t> bytes);

// True when the text is exactly 32 hex digits; `any_case` also takes A-F.
bool is_id(std::string_view text, bool any_case = false);

}  // namespace base::ids
