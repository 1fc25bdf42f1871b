#pragma once
// The texts that keep the four digests of joining apart. A library server uses the same bytes,
// each followed by one zero byte in the digest's input.
#include <string_view>

namespace library_client::labels {

struct Labels {
  std::string_view lookup;  // the invitation lookup
  std::string_view key;     // the invitation proof key
  std::string_view proof;   // the invitation proof HMAC
  std::string_view join;    // the join code
};

inline constexpr Labels kLabels{
    .lookup = "travoline-invitation-lookup",
    .key = "travoline-invitation-key",
    .proof = "travoline-invitation-proof",
    .join = "travoline-join-challenge",
};

// The digests' inputs have these lengths, so a server made from them agrees byte for byte.
static_assert(kLabels.lookup.size() == 27);
static_assert(kLabels.key.size() == 24);
static_assert(kLabels.proof.size() == 26);
static_assert(kLabels.join.size() == 24);

}  // namespace library_client::labels
