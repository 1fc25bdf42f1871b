#pragma once
// Markdown as models write it, turned into one line of plain text: the markup goes, the words
// stay. The block layer splits lines and recognises fences, headings, lists, tables and the
// program's own ":::" callouts; the inline layer removes emphasis, code, link and tag syntax.
// Text is decoded once into scalar values (a stray byte becomes U+FFFD); every input gives a
// result, in time linear in its length.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace orlumo_ai::plain {

using Chars = std::u32string_view;

// Normalised labels of the text's link reference definitions.
using Labels = std::unordered_set<std::string>;

// ---- Block layer -----------------------------------------------------------------------

std::string plain(std::string_view text);

struct Block {
  enum class Kind { inline_text, verbatim };
  Kind kind;
  std::u32string text;
};

// The labels of every line that is a link reference definition, fenced lines included.
Labels reference_labels(std::span<const Chars> lines);

// "[label]: text" with at most 3 leading spaces: the normalised label, or none.
std::optional<std::string> reference_definition(Chars line);

// A table's delimiter row, such as "|---|:-:|".
bool is_table_delimiter(Chars line);

// ---- Inline layer ----------------------------------------------------------------------

std::u32string inline_text(Chars text, const Labels& labels);

struct Link {
  Chars text;       // the raw characters between the outer brackets
  std::size_t end;  // just after the whole link
};
// The link whose text opens with the "[" at `open`, or none.
std::optional<Link> link(Chars chars, std::size_t open, const Labels& labels);

// Spaces collapsed (the AI client's white-space set), then the full lower-case mapping.
std::string normalize_label(std::string_view label);

struct Flanks {
  bool can_open = false;
  bool can_close = false;
};
// Whether a run of `delimiter` ("*", "_" or "~") can open or close emphasis, from the characters
// around it; none stands for the start or the end of the text.
Flanks flanking(char32_t delimiter, std::optional<char32_t> before, std::optional<char32_t> after);

struct Angle {
  Chars output;      // what the "<" turns into
  std::size_t next;  // where the scan goes on
};
// An autolink, an HTML tag or a plain "<" at `open`.
Angle angle(Chars chars, std::size_t open);

// One piece of the scan: text (a range of the scan's text buffer) or a run of delimiters.
struct Piece {
  char32_t delimiter = 0;   // 0 for text
  std::uint32_t begin = 0;  // text: its range in the buffer
  std::uint32_t end = 0;
  std::uint32_t run = 0;        // delimiter run: its length
  std::uint32_t remaining = 0;  // what is left of it after matching
  bool can_open = false;
  bool can_close = false;
};

}  // namespace orlumo_ai::plain
