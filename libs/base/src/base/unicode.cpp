#include "base/unicode.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utypes.h>

namespace base::unicode {
namespace {

// One step of decoding: a scalar, or (valid == false) a maximal invalid subpart that stands for
// one U+FFFD. `length` is never 0 inside the text.
struct Step {
  char32_t scalar;
  std::size_t length;
  bool valid;
};

bool in(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

// Well-formed sequences as in the Unicode table of UTF-8 byte sequences; an ill-formed one ends
// at the first byte that cannot continue it.
Step step(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) return {b0, 1, true};

  std::size_t need;                    // continuation bytes after the lead
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  char32_t value;
  if (in(b0, 0xC2, 0xDF)) {
    need = 1;
    value = b0 & 0x1F;
  } else if (in(b0, 0xE0, 0xEF)) {
    need = 2;
    value = b0 & 0x0F;
    if (b0 == 0xE0)
      lo = 0xA0;  // overlong
    else if (b0 == 0xED)
      hi = 0x9F;  // surrogates
  } else if (in(b0, 0xF0, 0xF4)) {
    need = 3;
    value = b0 & 0x07;
    if (b0 == 0xF0)
      lo = 0x90;  // overlong
    else if (b0 == 0xF4)
      hi = 0x8F;  // beyond U+10FFFF
  } else {
    return {REPLACEMENT, 1, false};  // stray continuation, C0/C1 overlong lead, F5..FF
  }

  std::size_t k = 1;
  for (; k <= need; ++k) {
    if (i + k >= text.size()) return {REPLACEMENT, k, false};
    const unsigned char b = byte(i + k);
    const bool ok = k == 1 ? in(b, lo, hi) : in(b, 0x80, 0xBF);
    if (!ok) return {REPLACEMENT, k, false};
    value = (value << 6) | (b & 0x3F);
  }
  return {value, k, true};
}

std::size_t utf16_units(const Step& s) { return s.valid && s.scalar >= 0x10000 ? 2 : 1; }

bool is_scalar(char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

bool white_at(const Step& s) { return s.valid && is_white_space(s.scalar); }

enum class Case { upper, lower };

std::string map_case(std::string_view text, Case which) {
  // ICU's UTF-8 case mapping wants well-formed input; make it so first.
  std::string valid = is_valid_utf8(text) ? std::string(text) : lossy(text);
  std::string out;
  out.reserve(valid.size());
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  const icu::StringPiece source(valid.data(), static_cast<int32_t>(valid.size()));
  // "" is the root locale; nullptr would be the process locale.
  if (which == Case::upper) {
    icu::CaseMap::utf8ToUpper("", 0, source, sink, nullptr, status);
  } else {
    icu::CaseMap::utf8ToLower("", 0, source, sink, nullptr, status);
  }
  if (U_FAILURE(status)) return valid;  // only on allocation failure or absurd sizes
  return out;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const Step s = step(text, i);
    if (!s.valid) return false;
    i += s.length;
  }
  return true;
}

std::string lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Step s = step(text, i);
    if (s.valid)
      out.append(text.substr(i, s.length));
    else
      append_utf8(out, REPLACEMENT);
    i += s.length;
  }
  return out;
}

std::u32string decode_lossy(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Step s = step(text, i);
    out.push_back(s.scalar);
    i += s.length;
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if (!is_scalar(c)) c = REPLACEMENT;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string encode(std::u32string_view scalars) {
  std::string out;
  out.reserve(scalars.size());
  for (char32_t c : scalars) append_utf8(out, c);
  return out;
}

std::optional<Decoded> decode_at(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return std::nullopt;
  const Step s = step(text, offset);
  if (!s.valid) return std::nullopt;
  return Decoded{s.scalar, s.length};
}

std::size_t count_code_points(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++n) i += step(text, i).length;
  return n;
}

std::size_t count_utf16(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Step s = step(text, i);
    n += utf16_units(s);
    i += s.length;
  }
  return n;
}

std::string_view cut_code_points(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t count = 0; i < text.size() && count < n; ++count) i += step(text, i).length;
  return text.substr(0, i);
}

std::string_view cut_utf16(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  std::size_t units = 0;
  while (i < text.size()) {
    const Step s = step(text, i);
    units += utf16_units(s);
    if (units > n) break;
    i += s.length;
  }
  return text.substr(0, i);
}

std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Step s = step(text, i);
    if (s.scalar >= 0x10000) {
      const char32_t v = s.scalar - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(s.scalar));
    }
    i += s.length;
  }
  return out;
}

std::string from_utf16(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      append_utf8(out, u);  // a lone surrogate becomes U+FFFD
    }
  }
  return out;
}

std::string to_upper(std::string_view text) { return map_case(text, Case::upper); }
std::string to_lower(std::string_view text) { return map_case(text, Case::lower); }

// ASCII answers most questions without a property look-up.
bool is_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}
bool is_alphabetic(char32_t c) {
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}
bool is_lowercase(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE); }
bool is_uppercase(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE); }
bool is_numeric(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}
bool is_alphanumeric(char32_t c) { return is_alphabetic(c) || is_numeric(c); }

bool is_white_space(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const Step s = step(text, i);
    if (!white_at(s)) return false;
    i += s.length;
  }
  return true;
}

std::string_view trim_start(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const Step s = step(text, i);
    if (!white_at(s)) break;
    i += s.length;
  }
  return text.substr(i);
}

std::string_view trim_end(std::string_view text) {
  // Forward scan: stepping backwards cannot find maximal invalid subparts reliably.
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Step s = step(text, i);
    i += s.length;
    if (!white_at(s)) end = i;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  bool in_word = false;
  for (std::size_t i = 0; i < text.size();) {
    const Step s = step(text, i);
    const bool white = white_at(s);
    if (white && in_word) {
      words.push_back(text.substr(start, i - start));
      in_word = false;
    } else if (!white && !in_word) {
      start = i;
      in_word = true;
    }
    i += s.length;
  }
  if (in_word) words.push_back(text.substr(start));
  return words;
}

}  // namespace base::unicode
