#pragma once
// Semantic versions ("1.6.0-beta.1+build.2"), read strictly and ranked. Build metadata is not
// ignored: with all else equal an empty one ranks lowest, and others compare identifier by
// identifier as pre-releases do.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base::semver {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // dot-separated identifiers; empty: a release
  std::vector<std::string> build;  // dot-separated identifiers; empty: none
};

// None unless the text is a whole semantic version: no leading zeros in numbers, no empty
// identifiers, only [0-9A-Za-z-] in them.
std::optional<Version> parse(std::string_view text);

// Major, minor and patch; then a pre-release below its release; then the build metadata.
std::strong_ordering compare(const Version& a, const Version& b);

}  // namespace base::semver
