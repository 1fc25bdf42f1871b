#pragma once
// Entry names of a pqz archive: the five kinds the contract admits, and nothing else.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "base/names.hpp"

namespace pqz::entry {

struct Entry {
  struct Mimetype {
    bool operator==(const Mimetype&) const = default;
  };
  struct Envelope {
    bool operator==(const Envelope&) const = default;
  };
  struct Guide {
    std::string id;  // a guide id
    bool operator==(const Guide&) const = default;
  };
  struct Media {
    std::string sha256;  // the frame's digest
    bool operator==(const Media&) const = default;
  };
  struct Cover {
    std::string id;  // a guide id
    bool operator==(const Cover&) const = default;
  };

  std::variant<Mimetype, Envelope, Guide, Media, Cover> kind;

  // The entry's name; the payload is not tested.
  std::string name() const;

  bool operator==(const Entry&) const = default;
};

// Why a name is refused, with the codes the archive reports.
enum class NameFault : std::uint8_t {
  unprintable = 0,  // empty, or a byte outside 0x20..0x7E
  backslash = 1,
  rooted = 2,   // begins with "/"
  drive = 3,    // "C:..."
  parent = 4,   // a ".." component
  unknown = 5,  // none of the five kinds
};
constexpr auto names_of(NameFault) {
  using F = NameFault;
  return base::names<F>({{F::unprintable, "unprintable"},
                         {F::backslash, "backslash"},
                         {F::rooted, "rooted"},
                         {F::drive, "drive"},
                         {F::parent, "parent"},
                         {F::unknown, "unknown"}});
}
inline std::string_view code(NameFault fault) { return base::code_of(fault); }

// The rules apply in code order; the first that fails names the fault.
std::expected<Entry, NameFault> read_entry_name(std::string_view name);

// The name of the frame entry for a digest.
std::string media_name(std::string_view sha256);

// Exactly the contract's number of lowercase hexadecimal digits.
bool is_guide_id(std::string_view text);
bool is_sha256(std::string_view text);

}  // namespace pqz::entry
