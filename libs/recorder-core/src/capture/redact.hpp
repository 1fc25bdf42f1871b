#pragma once
// A redaction mark: one box of a frame, in that frame's pixels, and the kind of what it hides.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "capture/pii/found.hpp"

namespace recorder_core::capture::redact {

// The stored byte and the only text form of each kind, in files, preferences and on the IPC
// wire.
enum class MarkKind : std::uint8_t {
  email = 0,
  phone = 1,
  card = 2,
  iban = 3,
  secret = 4,
  address = 5,
  password = 6,  // a secure text field of the captured window
  byHand = 7,    // drawn by the user in review
  settled = 8,   // a by-hand box settled into the stored frame
  other = 9,     // any name this build does not know
};

std::string_view code(MarkKind kind);
// The kind of a name, exactly as written; any other text is `other`.
MarkKind mark_kind_named(std::string_view name);
// A finder's hit kind as a mark kind: a town is an address.
MarkKind mark_kind_of(pii::FoundKind kind);

struct Mark {
  MarkKind kind = MarkKind::other;
  std::uint32_t x = 0;  // first covered column
  std::uint32_t y = 0;  // first covered row, from the top
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Mark&) const = default;
};

// A kind reads from its name, or from an object with its name as the one key and null.
base::json::Result<MarkKind> read_mark_kind(const base::json::Value& v);
base::json::Value write_mark_kind(MarkKind kind);

// A mark reads from an object (five keys in any order, others ignored) or from an array of
// the five values in the order kind, x, y, width, height. Repeated keys are the strict
// reader's to refuse, when it parses the text that holds the mark.
base::json::Result<Mark> read_mark(const base::json::Value& v);
base::json::Result<std::vector<Mark>> read_marks(const base::json::Value& v);
base::json::Value write_mark(const Mark& mark);
base::json::Value write_marks(const std::vector<Mark>& marks);

}  // namespace recorder_core::capture::redact
