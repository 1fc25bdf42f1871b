#include "library_client/link.hpp"

#include "base/ascii.hpp"
#include "base/unicode.hpp"

namespace library_client::link {

namespace {

constexpr std::string_view kScheme = "travoline-orlumo";
constexpr std::string_view kHost = "join";

int hex_value(char c) {
  if (base::ascii::is_digit(c)) return c - '0';
  return base::ascii::to_lower(c) - 'a' + 10;
}

// "+" stays "+"; a "%" needs two hexadecimal digits; the bytes must be UTF-8.
std::optional<std::string> decoded(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      out += value[i];
      continue;
    }
    if (i + 2 >= value.size()) return std::nullopt;
    if (!base::ascii::is_hex_digit(value[i + 1]) || !base::ascii::is_hex_digit(value[i + 2]))
      return std::nullopt;
    out += static_cast<char>(hex_value(value[i + 1]) << 4 | hex_value(value[i + 2]));
    i += 2;
  }
  if (!base::unicode::is_valid_utf8(out)) return std::nullopt;
  return out;
}

}  // namespace

std::optional<JoinLink> JoinLink::parse(std::string_view text) {
  text = base::unicode::trim(text);
  if (text.size() > kMaxLinkBytes) return std::nullopt;

  const std::size_t separator = text.find("://");
  if (separator == std::string_view::npos) return std::nullopt;
  if (!base::ascii::equals_ignoring_case(text.substr(0, separator), kScheme)) return std::nullopt;
  const std::string_view rest = text.substr(separator + 3);

  const std::size_t question = rest.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view host = rest.substr(0, question);
  while (host.ends_with('/')) host.remove_suffix(1);
  if (!base::ascii::equals_ignoring_case(host, kHost)) return std::nullopt;

  std::optional<address::Address> address;
  std::optional<invitation::Invitation> code;
  std::string_view query = rest.substr(question + 1);
  while (true) {
    const std::size_t amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    if (!piece.empty()) {
      const std::size_t eq = piece.find('=');
      if (eq == std::string_view::npos) return std::nullopt;
      const std::string_view key = piece.substr(0, eq);
      auto value = decoded(piece.substr(eq + 1));
      if (!value) return std::nullopt;
      if (key == "address") {
        if (address) return std::nullopt;
        address = address::Address::parse(*value);
        if (!address) return std::nullopt;
      } else if (key == "code") {
        if (code) return std::nullopt;
        code = invitation::Invitation::parse(*value);
        if (!code) return std::nullopt;
      } else {
        return std::nullopt;
      }
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  if (!address) return std::nullopt;
  return JoinLink{std::move(*address), std::move(code)};
}

std::string join_link(const address::Address& address, const std::optional<invitation::Invitation>& code) {
  std::string out = std::string(kScheme) + "://" + std::string(kHost) + "?address=" + encoded(address.text());
  if (code) out += "&code=" + encoded(code->display());
  return out;
}

std::string encoded(std::string_view text) {
  static constexpr char kUpperHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    if (base::ascii::is_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      const auto b = static_cast<unsigned char>(c);
      out += '%';
      out += kUpperHex[b >> 4];
      out += kUpperHex[b & 0xF];
    }
  }
  return out;
}

}  // namespace library_client::link
