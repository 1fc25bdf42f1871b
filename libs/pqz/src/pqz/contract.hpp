#pragma once
// The archive contract: every fixed value of the pqz format, read once from the embedded
// contracts/pqz.json. Code reads values from here when it uses them and keeps no copies.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/names.hpp"

namespace pqz::contract {

struct Fixed {
  std::string name;
};

enum class IdKind { guideId, sha256 };
constexpr auto names_of(IdKind) {
  return base::names<IdKind>({{IdKind::guideId, "guideId"}, {IdKind::sha256, "sha256"}});
}

struct Shaped {
  std::string prefix;
  IdKind id;
  std::string suffix;
};

struct Entries {
  Fixed mimetype;
  Fixed envelope;
  Shaped guide;
  Shaped media;
  Shaped cover;
};

struct IdShape {
  std::uint64_t lowercase_hex_digits;
};

struct Ids {
  IdShape guide_id;
  IdShape sha256;
};

struct Caps {
  std::uint64_t entries;
  std::uint64_t total_bytes;
  std::uint64_t compression_ratio;
  std::uint64_t envelope_bytes;
  std::uint64_t guide_json_bytes;
  std::uint64_t guides;
  std::uint64_t steps_per_guide;
  std::uint64_t guide_title_chars;
  std::uint64_t guide_description_chars;
  std::uint64_t step_title_chars;
  std::uint64_t step_description_chars;
  std::uint64_t guide_metadata_bytes;
  std::uint64_t step_metadata_bytes;
  std::uint64_t annotations_per_media;
  std::uint64_t annotation_label_chars;
  std::uint64_t created_by_chars;
  std::uint32_t frame_side;
  std::uint64_t frame_pixels;
};

struct Contract {
  std::string format;
  std::uint32_t format_version;
  std::string mimetype;
  std::uint32_t schema_version;
  Entries entries;
  Ids ids;
  std::vector<std::string> media_types;
  std::vector<std::string> guide_kinds;
  std::vector<std::string> step_types;
  std::vector<std::string> visibilities;
  std::vector<std::string> annotation_types;
  std::vector<std::string> rectangle_variants;
  std::vector<std::string> link_prefixes;
  Caps caps;

  // The shape of ids of this kind.
  const IdShape& id_shape(IdKind kind) const { return kind == IdKind::guideId ? ids.guide_id : ids.sha256; }
};

struct ParseError {
  std::string message;  // the JSON reader's words
};

// The one contract of the process, parsed on first use (from any thread, exactly once).
// An unreadable contract is a broken build: the first use prints
// "wire-contracts' pqz.json reads: <reason>" and aborts.
const Contract& contract();

// Reads a contract text; the embedded one goes through here too.
std::expected<Contract, ParseError> parse_contract(std::string_view text);

// `parse_contract` that aborts with the fatal message on failure (what `contract` does).
Contract parse_or_abort(std::string_view text);

}  // namespace pqz::contract
