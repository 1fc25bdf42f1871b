#include "orlumo_ai/text.hpp"

#include "base/unicode.hpp"

namespace orlumo_ai::text {

bool is_space(char32_t c) {
  if (c >= 0x09 && c <= 0x0D) return true;
  if (c < 0x80) return c == 0x20;
  switch (c) {
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

namespace {

// The byte length of the white-space character at `at`, or 0 when none starts there.
std::size_t space_at(std::string_view text, std::size_t at) {
  auto d = base::unicode::decode_at(text, at);
  return d && is_space(d->scalar) ? d->length : 0;
}

// The byte length of the white-space character that ends at `end`, or 0.
std::size_t space_before(std::string_view text, std::size_t end) {
  // A character is at most 4 bytes; try each possible start, nearest first.
  for (std::size_t len = 1; len <= 4 && len <= end; ++len) {
    auto b = static_cast<unsigned char>(text[end - len]);
    if ((b & 0xC0) == 0x80) continue;  // continuation byte: the start is further back
    auto d = base::unicode::decode_at(text, end - len);
    return d && d->length == len && is_space(d->scalar) ? len : 0;
  }
  return 0;
}

std::string_view trim_start(std::string_view text) {
  std::size_t at = 0;
  while (std::size_t n = space_at(text, at)) at += n;
  return text.substr(at);
}

}  // namespace

std::string_view js_trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (std::size_t n = space_before(text, end)) end -= n;
  return text.substr(0, end);
}

std::string_view js_trim(std::string_view text) { return js_trim_end(trim_start(text)); }

std::string collapse_spaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool gap = false;
  std::size_t at = 0;
  while (at < text.size()) {
    if (std::size_t n = space_at(text, at)) {
      gap = true;
      at += n;
      continue;
    }
    if (gap && !out.empty()) out += ' ';
    gap = false;
    auto d = base::unicode::decode_at(text, at);
    std::size_t n = d ? d->length : 1;  // a stray byte is copied as it stands
    out.append(text.substr(at, n));
    at += n;
  }
  return out;
}

std::string capped(std::string_view text, std::size_t limit) {
  return std::string(base::unicode::cut_utf16(text, limit));
}

}  // namespace orlumo_ai::text
