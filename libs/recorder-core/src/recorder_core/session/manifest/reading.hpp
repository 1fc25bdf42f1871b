#pragma once
// Reading manifest bytes back and checking them, printing a value as the file, and the keys
// that only the JSON form holds (step uids, repairs, the collection and the translation).
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "recorder_core/session/manifest/records.hpp"

namespace recorder_core::session::manifest {

// A manifest read from bytes, with the JSON value it came from.
struct Loaded {
  Manifest manifest;
  Value json;
};

// How manifest bytes are parsed: a repeated key keeps its later value.
base::json::ReadOptions read_options();

// Bytes parsed, the version judged, the records read and checked.
std::expected<Loaded, Unreadable> parse(std::string_view bytes);

// Adds to `into`, at every depth of nested objects, the keys only `previous` has.
void keep_unknown(Value& into, const Value& previous);
// The value printed as the file: sorted, 2-space indent, no final newline; strings made valid
// UTF-8 and non-finite numbers 0 first, so an outside value can never stop every later save.
std::optional<std::string> print(Value value);

// (seq, uid) of the steps in order, each followed by its text steps.
std::vector<std::pair<std::uint64_t, std::string>> uids(std::string_view bytes);
// Every step and text step given a uid (known pairs first); none when nothing was added or the
// bytes do not read.
std::optional<std::string> uided(std::string_view bytes,
                                 const std::vector<std::pair<std::uint64_t, std::string>>& known);
// (seq, repair) of the steps that carry a "repair" object.
std::vector<std::pair<std::uint64_t, Value>> repairs(std::string_view bytes);

// A collection name: white space collapsed, at most 64 characters; none when nothing is left.
std::optional<std::string> collection_name(std::string_view text);

struct Kept {
  static std::optional<std::string> collection(const Value& manifest);
  static std::optional<Translated> translation(const Value& manifest);
};

}  // namespace recorder_core::session::manifest
