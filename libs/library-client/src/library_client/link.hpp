#pragma once
// A join link: a library server's address and, optionally, an invitation code as one text the
// operating system opens with this application.
//
//   travoline-orlumo://join?address=<encoded address>&code=<encoded display code>
#include <optional>
#include <string>
#include <string_view>

#include "library_client/address.hpp"
#include "library_client/invitation.hpp"

namespace library_client::link {

inline constexpr std::size_t kMaxLinkBytes = 512;

struct JoinLink {
  address::Address address;
  std::optional<invitation::Invitation> code;

  // Scheme and host in any ASCII case, "/" after the host, the two keys in any order, each at
  // most once; none for anything else, and for more than 512 bytes after trimming.
  static std::optional<JoinLink> parse(std::string_view text);

  bool operator==(const JoinLink&) const = default;
};

std::string join_link(const address::Address& address, const std::optional<invitation::Invitation>& code);

// Percent-encoding: A-Z a-z 0-9 - . _ ~ as they are, every other byte as "%XX".
std::string encoded(std::string_view text);

}  // namespace library_client::link
