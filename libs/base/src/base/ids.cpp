#include "base/ids.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace base::ids {

void random_bytes(std::span<std::uint8_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::fputs("the system's random source failed\n", stderr);
      std::abort();
    }
    done += static_cast<size_t>(n);
  }
}

std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string s;
  s.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

std::string random_id() {
  std::array<std::uint8_t, 16> b{};
  random_bytes(b);
  return hex(b);
}

bool is_id(std::string_view text, bool any_case) {
  if (text.size() != 32) return false;
  for (char c : text) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (any_case && c >= 'A' && c <= 'F');
    if (!ok) return false;
  }
  return true;
}

}  // namespace base::ids
