#include "orlumo_ai/base_url.hpp"

#include <array>
#include <charconv>
#include <optional>

#include "base/ascii.hpp"
#include "base/unicode.hpp"

namespace orlumo_ai::base_url {
namespace {

// Only the serialised dotted-decimal form: four numbers of at most 255.
std::optional<std::array<unsigned, 4>> dotted_ipv4(std::string_view host) {
  std::array<unsigned, 4> parts{};
  const char* p = host.data();
  const char* end = host.data() + host.size();
  for (std::size_t i = 0; i < 4; ++i) {
    if (i > 0) {
      if (p == end || *p != '.') return std::nullopt;
      ++p;
    }
    if (p == end || !base::ascii::is_digit(*p)) return std::nullopt;
    auto [next, error] = std::from_chars(p, end, parts[i]);
    if (error != std::errc() || parts[i] > 255) return std::nullopt;
    p = next;
  }
  if (p != end) return std::nullopt;
  return parts;
}

}  // namespace

bool is_on_this_network(std::string_view host) {
  if (base::ascii::equals_ignoring_case(host, "localhost")) return true;
  constexpr std::string_view kLocal = ".local";
  if (host.size() >= 7 && host.ends_with(kLocal) && host[host.size() - kLocal.size() - 1] != '.') return true;
  if (auto ip = dotted_ipv4(host)) {
    const unsigned a = (*ip)[0], b = (*ip)[1];
    return a == 127 || a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
  }
  return host == "::1";
}

std::expected<base::url::Url, BadBaseUrl> check_base_url(std::string_view text) {
  auto url = base::url::parse(base::unicode::trim(text));
  if (!url || !url->username.empty() || !url->password.empty() || url->query || url->fragment)
    return std::unexpected(BadBaseUrl{});
  if (!url->host) return std::unexpected(BadBaseUrl{});
  if (url->scheme == "https") return *url;
  if (url->scheme == "http" && is_on_this_network(url->hostname())) return *url;
  return std::unexpected(BadBaseUrl{});
}

}  // namespace orlumo_ai::base_url
