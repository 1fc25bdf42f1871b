#pragma once
// A redaction mark: one box of a frame, in that frame's pixels, and the kind of what it hides.
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

#include "base/json_fields.hpp"
#include "base/names.hpp"
#include "recorder_core/capture/pii/found.hpp"

namespace recorder_core::capture::step {
struct FrameRef;  // step/frame.hpp, which holds marks
}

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
constexpr auto names_of(MarkKind) {
  return base::names<MarkKind>({{MarkKind::email, "email"},
                                {MarkKind::phone, "phone"},
                                {MarkKind::card, "card"},
                                {MarkKind::iban, "iban"},
                                {MarkKind::secret, "secret"},
                                {MarkKind::address, "address"},
                                {MarkKind::password, "password"},
                                {MarkKind::byHand, "byHand"},
                                {MarkKind::settled, "settled"},
                                {MarkKind::other, "other"}});
}
// A stored byte this build does not know is `other` too.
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
// Both as a field table's `.read` and `.write` of a kind.
inline constexpr base::json::FieldOptions<MarkKind> kMarkKindField{
    .presence = std::nullopt,
    .written = base::json::Written::always,
    .read = read_mark_kind,
    .write = [](const MarkKind& kind) { return write_mark_kind(kind); }};

// A mark reads from an object (five keys in any order, others ignored) or from an array of
// the five values in the order kind, x, y, width, height. Repeated keys are the strict
// reader's to refuse, when it parses the text that holds the mark.
const base::json::Fields<Mark>& json_fields(std::type_identity<Mark>);

// The frame with every byHand box marked settled, once a covering was written over the
// base frame; nothing else changes.
step::FrameRef settled(const step::FrameRef& frame);

}  // namespace recorder_core::capture::redact
