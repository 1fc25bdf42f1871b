#pragma once
// The manifest of a recording or guide. So far only what the store needs to judge a folder:
// the version and how the recording ended.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace recorder_core::session::manifest {

// Why bytes could not be read as a manifest.
enum class Unreadable { damaged, newer };
std::string_view code(Unreadable reason);  // "damaged", "newer"

// The highest version this program writes.
inline constexpr std::uint64_t kNewest = 3;

struct End {
  enum class How { finished, stopped, discarded };
  How how = How::finished;
  std::string because;  // the end reason of a stop, else empty
};

struct Manifest {
  std::uint64_t v = 1;
  std::optional<End> end;  // none while the recording runs

  bool is_discarded() const { return end && end->how == End::How::discarded; }
};

// A manifest read from bytes, with the JSON value it came from.
struct Loaded {
  Manifest manifest;
  base::json::Value json;
};

std::expected<Loaded, Unreadable> parse(std::string_view bytes);

// The bytes with the recording's end set to discarded; none when they do not read.
std::optional<std::string> discarded(std::string_view bytes);

// Stand-in until the manifest lands: a recording's tie to a guide, carried whole.
struct Linked {
  base::json::Value json = base::json::Value::object();
};

}  // namespace recorder_core::session::manifest
