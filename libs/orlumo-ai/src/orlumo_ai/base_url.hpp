#pragma once
// Which addresses an AI provider may be reached at: https anywhere, plain http only on this
// computer or its own network, never with credentials, a query or a fragment in the address.
#include <expected>
#include <string_view>

#include "base/url.hpp"

namespace orlumo_ai::base_url {

// The one refusal; callers do not learn which rule the address broke.
struct BadBaseUrl {
  bool operator==(const BadBaseUrl&) const = default;
};

// The address trimmed of white space and parsed, when every rule holds.
std::expected<base::url::Url, BadBaseUrl> check_base_url(std::string_view text);

// `host` as the URL parser serialises it (lower case, IPv4 in dotted decimal, IPv6 without
// brackets): "localhost", a device name under ".local", 127/8, 10/8, 172.16/12, 192.168/16, ::1.
bool is_on_this_network(std::string_view host);

}  // namespace orlumo_ai::base_url
