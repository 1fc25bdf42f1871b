#pragma once
// A redaction mark: one box of a frame, in that frame's pixels, and the kind of what it hides.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/json_fields.hpp"
#include "base/names.hpp"
#include "recorder_core/capture/ocr.hpp"
#include "recorder_core/capture/pii.hpp"
#include "recorder_core/capture/pii/found.hpp"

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
// A list of marks by the table, for records read without one.
base::json::Result<std::vector<Mark>> read_marks(const base::json::Value& v);
base::json::Value write_marks(const std::vector<Mark>& marks);

// ---- Secrets across words and lines ---------------------------------------------------------
// Recognition often cuts a key short: a separate line for the part after a gap, an extent that
// stops before the last characters, the rest on the next row, or a private-key block that no
// single line gives away. These rules widen a secret's rectangle to the whole secret.

// A frame's pixels: RGBA, 4 bytes a pixel, rows packed, top row first.
struct Pixels {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Whether a text looks like a piece of a key.
bool is_a_tail(std::string_view text);
// Whether a text starts with white space and has a further word after it.
bool words_beyond(std::string_view text);
// Whether the secret at [start, end) of a text may reach beyond the recognised text: it is
// closed only where a separate word stands beside it on its line.
bool open_left(std::string_view text, std::size_t start);
bool open_right(std::string_view text, std::size_t end);

// Follows the ink to the true ends of a text whose recognised extent is too short; it only
// ever widens the rectangle.
ocr::PixelRect along_its_ink(ocr::PixelRect rect, const Pixels& pixels, bool open_left, bool open_right);

// The span rule for one secret finding at `range` of `reading` (a reading of `line`): pieces of
// the key recognised as lines of their own beside it on its row, then the ink.
ocr::PixelRect across_its_row(ocr::PixelRect rect, const ocr::Line& line, std::span<const ocr::Line> lines,
                              std::string_view reading, pii::Range range, const Pixels& pixels);

// The parts of secrets that continue on the line below, as rectangles on those lines, in line
// order. `findings` are the per-line, per-reading hits of `pii::find_in_lines`.
pii::Finding<std::vector<ocr::PixelRect>> continuations(std::span<const ocr::Line> lines,
                                                        std::span<const pii::LineFindings> findings,
                                                        const Pixels& pixels);

// A private-key block; its line height sets the block's margins.
struct KeyBlock {
  ocr::PixelRect rect;
  double line_height = 0;
  bool operator==(const KeyBlock&) const = default;
};
// Whole private-key blocks: from their opening lines, from closing lines whose opening line is
// out of view, and from runs of key lines without either.
pii::Finding<std::vector<KeyBlock>> private_keys(std::span<const ocr::Line> lines, double frame_height);

}  // namespace recorder_core::capture::redact
