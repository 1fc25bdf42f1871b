#include "base/url.hpp"

#include <unicode/uidna.h>

#include <array>
#include <memory>

#include "base/ascii.hpp"
#include "base/unicode.hpp"

namespace base::url {
namespace {

// ---- Percent-encoding ------------------------------------------------------------------

enum class Set { fragment, special_query, path, userinfo, segment };

bool in_set(unsigned char b, Set set) {
  if (b < 0x20 || b > 0x7E) return true;  // C0 controls and everything past ASCII
  const auto any_of = [b](std::string_view chars) { return chars.find(static_cast<char>(b)) != chars.npos; };
  if (set == Set::fragment) return any_of(" \"<>`");
  if (any_of(" \"#<>")) return true;  // the query set, within every other set
  if (set == Set::special_query) return b == '\'';
  if (any_of("?^`{}")) return true;  // the path set
  if (set == Set::path) return false;
  if (set == Set::segment) return any_of("/%\\");
  return any_of("/:;=@[\\]|");
}

void append_encoded(std::string& out, std::string_view text, Set set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (in_set(b, set)) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      out += ch;
    }
  }
}

std::string encoded(std::string_view text, Set set) {
  std::string out;
  append_encoded(out, text, set);
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// ---- Hosts -----------------------------------------------------------------------------

using Pieces = std::array<std::uint16_t, 8>;

std::optional<Pieces> parse_ipv6(std::string_view in) {
  Pieces address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const auto at = [&](std::size_t i) -> int { return i < in.size() ? static_cast<unsigned char>(in[i]) : -1; };
  const auto digit = [](int c) { return c >= '0' && c <= '9'; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && at(p) != -1 && hex_value(static_cast<char>(at(p))) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_value(static_cast<char>(at(p))));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // An IPv4 address in the last two pieces.
      if (length == 0) return std::nullopt;
      p -= length;
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        std::optional<unsigned> v4;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4)
            ++p;
          else
            return std::nullopt;
        }
        if (!digit(at(p))) return std::nullopt;
        while (digit(at(p))) {
          const unsigned n = static_cast<unsigned>(at(p) - '0');
          if (!v4)
            v4 = n;
          else if (*v4 == 0)
            return std::nullopt;
          else
            v4 = *v4 * 10 + n;
          if (*v4 > 255) return std::nullopt;
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *v4);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialise_ipv6(const Pieces& address) {
  // The first longest run of two or more zero pieces is written "::".
  std::optional<std::size_t> compress;
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j == i ? i + 1 : j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore_zero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (compress == i) {
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    std::string hex;
    for (unsigned v = address[i]; v != 0 || hex.empty(); v >>= 4) hex.insert(hex.begin(), kHex[v & 0xF]);
    out += hex;
    if (i != 7) out += ':';
  }
  return out + "]";
}

// A number of an IPv4 address in decimal, octal ("0" first) or hex ("0x" first); values past
// 2^32 are kept as 2^32 + 1, which every check refuses.
std::optional<std::uint64_t> ipv4_number(std::string_view in) {
  if (in.empty()) return std::nullopt;
  int radix = 10;
  if (in.size() >= 2 && in[0] == '0' && (in[1] == 'x' || in[1] == 'X')) {
    radix = 16;
    in.remove_prefix(2);
  } else if (in.size() >= 2 && in[0] == '0') {
    radix = 8;
    in.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : in) {
    const int d = hex_value(c);
    if (d < 0 || d >= radix) return std::nullopt;
    value = std::min<std::uint64_t>(value * static_cast<unsigned>(radix) + static_cast<unsigned>(d),
                                    (std::uint64_t{1} << 32) + 1);
  }
  return value;
}

std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == '.') {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  return parts;
}

bool ends_in_number(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == last.npos) return true;
  return ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty()) out += '.';
    out += std::to_string((address >> shift) & 0xFF);
  }
  return out;
}

bool forbidden_in_domain(unsigned char b) {
  return b <= 0x20 || b == 0x7F || std::string_view("#%/:<>?@[\\]^|").find(static_cast<char>(b)) != std::string_view::npos;
}

// Unicode IDNA processing with the URL Standard's flags: no hyphen or length checks, no STD3
// rules, nontransitional.
std::optional<std::string> domain_to_ascii(const std::string& domain) {
  bool plain = true;
  for (char c : domain)
    if (static_cast<unsigned char>(c) >= 0x80) plain = false;
  if (plain) {
    const std::string lower = base::ascii::lower(domain);
    bool punycode = false;
    for (auto label : split_dots(lower))
      if (label.starts_with("xn--")) punycode = true;
    if (!punycode) return lower;
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UIDNA, decltype(&uidna_close)> idna(
      uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                          UIDNA_NONTRANSITIONAL_TO_UNICODE,
                      &status),
      &uidna_close);
  if (U_FAILURE(status)) return std::nullopt;
  std::string out(domain.size() * 4 + 64, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  const auto convert = [&] {
    return uidna_nameToASCII_UTF8(idna.get(), domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                  static_cast<int32_t>(out.size()), &info, &status);
  };
  int32_t length = convert();
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    // Some characters map to long sequences; ICU said how long.
    status = U_ZERO_ERROR;
    info = UIDNA_INFO_INITIALIZER;
    out.assign(static_cast<std::size_t>(length), '\0');
    length = convert();
  }
  if (U_FAILURE(status)) return std::nullopt;
  constexpr std::uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                     UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                     UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  if ((info.errors & ~kIgnored) != 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(length));
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::string> parse_host(std::string_view in) {
  if (in.starts_with('[')) {
    if (!in.ends_with(']')) return std::nullopt;
    auto pieces = parse_ipv6(in.substr(1, in.size() - 2));
    if (!pieces) return std::nullopt;
    return serialise_ipv6(*pieces);
  }
  const std::string domain = base::unicode::lossy(percent_decoded(in));
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return std::nullopt;
  for (char c : *ascii)
    if (forbidden_in_domain(static_cast<unsigned char>(c))) return std::nullopt;
  if (ends_in_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

// ---- The URL ---------------------------------------------------------------------------

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_slash(char c) { return c == '/' || c == '\\'; }

bool single_dot(std::string_view s) { return s == "." || base::ascii::lower(s) == "%2e"; }
bool double_dot(std::string_view s) {
  const std::string lower = base::ascii::lower(s);
  return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

std::vector<std::string> parse_path(std::string_view in) {
  std::vector<std::string> path;
  if (!in.empty() && is_slash(in.front())) in.remove_prefix(1);
  std::string buffer;
  for (std::size_t i = 0;; ++i) {
    const bool end = i == in.size();
    if (end || is_slash(in[i])) {
      if (double_dot(buffer)) {
        if (!path.empty()) path.pop_back();
        if (end) path.emplace_back();
      } else if (single_dot(buffer)) {
        if (end) path.emplace_back();
      } else {
        path.push_back(buffer);
      }
      buffer.clear();
      if (end) break;
    } else {
      append_encoded(buffer, in.substr(i, 1), Set::path);
    }
  }
  return path;
}

}  // namespace

bool Url::special() const { return default_port(scheme).has_value(); }

std::string Url::hostname() const {
  if (!host) return {};
  if (host->starts_with('[')) return host->substr(1, host->size() - 2);
  return *host;
}

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  }
  if (special()) {
    for (const auto& segment : path) out += "/" + segment;
  } else {
    out += opaque;
  }
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::optional<Url> parse(std::string_view raw) {
  // Leading and trailing C0 controls and spaces go, tabs and line breaks anywhere.
  while (!raw.empty() && static_cast<unsigned char>(raw.front()) <= 0x20) raw.remove_prefix(1);
  while (!raw.empty() && static_cast<unsigned char>(raw.back()) <= 0x20) raw.remove_suffix(1);
  std::string input;
  for (char c : base::unicode::lossy(raw))
    if (c != '\t' && c != '\n' && c != '\r') input += c;

  Url url;
  std::size_t colon = 0;
  if (input.empty() || !base::ascii::is_alpha(input[0])) return std::nullopt;
  while (colon < input.size() && input[colon] != ':') {
    const char c = input[colon];
    if (!base::ascii::is_alnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    ++colon;
  }
  if (colon == input.size()) return std::nullopt;
  url.scheme = base::ascii::lower(std::string_view(input).substr(0, colon));
  std::string_view rest = std::string_view(input).substr(colon + 1);
  if (!url.special()) {
    url.opaque = std::string(rest);
    return url;
  }

  while (!rest.empty() && is_slash(rest.front())) rest.remove_prefix(1);
  const std::size_t authority_end = rest.find_first_of("/\\?#");
  std::string_view authority = rest.substr(0, authority_end);
  rest = authority_end == rest.npos ? std::string_view() : rest.substr(authority_end);

  if (auto at = authority.rfind('@'); at != authority.npos) {
    const std::string_view userinfo = authority.substr(0, at);
    const std::size_t split = userinfo.find(':');
    url.username = encoded(userinfo.substr(0, split), Set::userinfo);
    if (split != userinfo.npos) url.password = encoded(userinfo.substr(split + 1), Set::userinfo);
    authority.remove_prefix(at + 1);
  }
  std::size_t port_at = authority.npos;
  bool in_brackets = false;
  for (std::size_t i = 0; i < authority.size(); ++i) {
    if (authority[i] == '[') in_brackets = true;
    if (authority[i] == ']') in_brackets = false;
    if (authority[i] == ':' && !in_brackets) {
      port_at = i;
      break;
    }
  }
  const std::string_view host_text = authority.substr(0, port_at);
  if (host_text.empty()) return std::nullopt;
  url.host = parse_host(host_text);
  if (!url.host) return std::nullopt;
  if (port_at != authority.npos) {
    const std::string_view port = authority.substr(port_at + 1);
    if (port.find_first_not_of("0123456789") != port.npos) return std::nullopt;
    if (!port.empty()) {
      std::uint32_t value = 0;
      for (char c : port) {
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 65535) return std::nullopt;
      }
      if (value != default_port(url.scheme)) url.port = static_cast<std::uint16_t>(value);
    }
  }

  const std::size_t query_at = rest.find('?');
  const std::size_t fragment_at = rest.find('#');
  const std::size_t path_end = std::min(query_at, fragment_at);
  url.path = parse_path(rest.substr(0, path_end));
  if (query_at != rest.npos && query_at < fragment_at)
    url.query = encoded(rest.substr(query_at + 1, fragment_at == rest.npos ? rest.npos : fragment_at - query_at - 1),
                        Set::special_query);
  if (fragment_at != rest.npos) url.fragment = encoded(rest.substr(fragment_at + 1), Set::fragment);
  return url;
}

std::string encode_path_segment(std::string_view segment) { return encoded(segment, Set::segment); }

std::string percent_encode(std::string_view bytes, std::string_view also_plain) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || (c != 0 && also_plain.find(static_cast<char>(c)) != std::string_view::npos);
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace base::url
