// The block layer of Markdown to plain text: one pass over the lines after one pass for the
// reference labels.
#include <algorithm>

#include "base/unicode.hpp"
#include "orlumo_ai/plain.hpp"
#include "orlumo_ai/plain_internal.hpp"
#include "orlumo_ai/text.hpp"

namespace orlumo_ai::plain {

namespace {

bool is_space_or_tab(char32_t c) { return c == ' ' || c == '\t'; }

bool has(Chars s, char32_t c) { return s.find(c) != Chars::npos; }

std::size_t leading_spaces(Chars s) {
  std::size_t n = 0;
  while (n < s.size() && s[n] == ' ') ++n;
  return n;
}

Chars trim_start(Chars s, bool (*is)(char32_t)) {
  std::size_t n = 0;
  while (n < s.size() && is(s[n])) ++n;
  return s.substr(n);
}
Chars trim_end(Chars s, bool (*is)(char32_t)) {
  std::size_t n = s.size();
  while (n > 0 && is(s[n - 1])) --n;
  return s.substr(0, n);
}
Chars trim(Chars s, bool (*is)(char32_t)) { return trim_end(trim_start(s, is), is); }

std::size_t run_of(Chars s, std::size_t from, char32_t c) {
  std::size_t n = from;
  while (n < s.size() && s[n] == c) ++n;
  return n - from;
}

std::vector<Chars> lines_of(Chars text) {
  std::vector<Chars> lines;
  std::size_t from = 0;
  for (;;) {
    std::size_t nl = text.find(U'\n', from);
    Chars line = text.substr(from, nl == Chars::npos ? Chars::npos : nl - from);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == Chars::npos) return lines;
    from = nl + 1;
  }
}

bool is_emoji_like(char32_t c) {
  struct Range {
    char32_t from, to;
  };
  static constexpr Range kRanges[] = {{0x1F000, 0x1FAFF}, {0x2B00, 0x2BFF}, {0x2900, 0x297F},
                                      {0x2300, 0x23FF},   {0x25A0, 0x27BF}, {0x2194, 0x21FF}};
  for (const Range& r : kRanges)
    if (c >= r.from && c <= r.to) return true;
  static constexpr char32_t kSingles[] = {0x00A9, 0x00AE, 0x203C, 0x2049, 0x2122, 0x2139,
                                          0x24C2, 0x3030, 0x303D, 0x3297, 0x3299};
  return std::find(std::begin(kSingles), std::end(kSingles), c) != std::end(kSingles);
}

bool is_word_char(char32_t c) { return is_ascii(c, base::ascii::is_alnum) || c == '_'; }

bool ends_with_colons(Chars s) { return s.size() >= 3 && s.substr(s.size() - 3) == U":::"; }

// A row's cells become words: every "|" not escaped by an odd run of "\" becomes a space.
std::u32string row_text(Chars line) {
  std::u32string out(line);
  std::size_t backslashes = 0;
  for (char32_t& c : out) {
    if (c == '|' && backslashes % 2 == 0) c = ' ';
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  return out;
}

struct Pass {
  std::optional<std::pair<char32_t, std::size_t>> fence;  // character and opening run
  std::optional<std::u32string> pending;
  bool table = false;
  bool callout = false;
  std::vector<Block> blocks;

  void flush() {
    if (!pending) return;
    blocks.push_back(Block{Block::Kind::inline_text, std::move(*pending)});
    pending.reset();
  }

  void fenced(Chars line) {
    std::size_t lead = leading_spaces(line);
    if (lead <= 3) {
      std::size_t run = run_of(line, lead, fence->first);
      if (run >= fence->second && is_blank(line.substr(lead + run))) {
        fence.reset();
        return;
      }
    }
    blocks.push_back(Block{Block::Kind::verbatim, std::u32string(line)});
  }

  bool opens_fence(Chars line) {
    std::size_t lead = leading_spaces(line);
    if (lead > 3 || lead >= line.size()) return false;
    char32_t c = line[lead];
    if (c != '`' && c != '~') return false;
    std::size_t run = run_of(line, lead, c);
    if (run < 3 || (c == '`' && has(line.substr(lead + run), U'`'))) return false;
    flush();
    fence = {c, run};
    return true;
  }

  static bool is_thematic_break(Chars line) {
    std::size_t lead = leading_spaces(line);
    if (lead > 3 || lead >= line.size()) return false;
    char32_t c = line[lead];
    if (c != '*' && c != '-' && c != '_') return false;
    std::size_t count = 0;
    for (char32_t x : line.substr(lead)) {
      if (x == c)
        ++count;
      else if (!is_space_or_tab(x))
        return false;
    }
    return count >= 3;
  }

  bool is_setext_underline(Chars line) const {
    if (!pending) return false;
    std::size_t lead = leading_spaces(line);
    if (lead > 3) return false;
    Chars rest = trim_end(line.substr(lead), is_white);
    return !rest.empty() && rest.find_first_not_of(U'=') == Chars::npos;
  }

  // The text of a callout's opening line, or none when the line opens no callout.
  std::optional<Chars> callout_open(Chars line) {
    Chars s = trim_start(line, is_space_or_tab);
    if (s.substr(0, 3) != U":::") return std::nullopt;
    s = trim_start(s.substr(3), is_space_or_tab);
    static constexpr std::u32string_view kKeywords[] = {U"infobox", U"info", U"tip", U"warning"};
    std::optional<Chars> rest;
    for (Chars k : kKeywords)
      if (s.substr(0, k.size()) == k && (s.size() == k.size() || !is_word_char(s[k.size()]))) {
        rest = s.substr(k.size());
        break;
      }
    if (!rest) return std::nullopt;
    flush();
    Chars text = trim_end(*rest, is_space_or_tab);
    if (ends_with_colons(text))
      text = trim_end(text.substr(0, text.size() - 3), is_space_or_tab);
    else
      callout = true;
    text = trim_start(text, is_space_or_tab);
    if (!text.empty() && is_emoji_like(text[0])) {
      std::size_t w = 0;
      while (w < text.size() && !is_white(text[w])) ++w;
      while (w < text.size() && is_white(text[w])) ++w;
      text = text.substr(w);
    }
    return text;
  }

  // Quote and list markers come off the front again and again; true when one did.
  static bool strip_markers(Chars& text) {
    bool item = false;
    for (;;) {
      text = trim_start(text, is_space_or_tab);
      if (!text.empty() && text[0] == '>') {
        text.remove_prefix(1);
        if (!text.empty() && text[0] == ' ') text.remove_prefix(1);
        item = true;
        continue;
      }
      std::size_t digits = 0;
      while (digits < text.size() && is_ascii(text[digits], base::ascii::is_digit)) ++digits;
      auto ends_marker = [&](std::size_t at) { return at == text.size() || is_space_or_tab(text[at]); };
      if (digits >= 1 && digits <= 9 && digits < text.size() &&
          (text[digits] == '.' || text[digits] == ')') && ends_marker(digits + 1)) {
        text.remove_prefix(digits + 1);
      } else if (!text.empty() && (text[0] == '-' || text[0] == '+' || text[0] == '*') && ends_marker(1)) {
        text.remove_prefix(1);
      } else {
        return item;
      }
      item = true;
      text = trim_start(text, is_space_or_tab);
      if (text.size() >= 3 && text[0] == '[' && (text[1] == ' ' || text[1] == 'x' || text[1] == 'X') &&
          text[2] == ']' && ends_marker(3))
        text.remove_prefix(3);
    }
  }

  // An ATX heading's text, or none.
  static std::optional<Chars> heading(Chars text) {
    std::size_t hashes = run_of(text, 0, U'#');
    if (hashes < 1 || hashes > 6 || (hashes < text.size() && !is_space_or_tab(text[hashes])))
      return std::nullopt;
    Chars h = trim(text.substr(hashes), is_space_or_tab);
    std::size_t closing = h.size();
    while (closing > 0 && h[closing - 1] == '#') --closing;
    if (closing < h.size() && (closing == 0 || is_space_or_tab(h[closing - 1])))
      h = trim_end(h.substr(0, closing), is_space_or_tab);
    return h;
  }

  void line(std::span<const Chars> lines, std::size_t at) {
    Chars line = lines[at];
    if (fence) return fenced(line);
    if (opens_fence(line)) return;
    if (is_blank(line)) {
      flush();
      table = false;
      return;
    }
    if (reference_definition(line) || is_thematic_break(line) || is_setext_underline(line)) {
      flush();
      return;
    }
    if (!table && has(line, U'|') && at + 1 < lines.size() && is_table_delimiter(lines[at + 1])) {
      flush();
      table = true;
    }
    if (table && has(line, U'|')) {
      if (!is_table_delimiter(line)) blocks.push_back(Block{Block::Kind::inline_text, row_text(line)});
      return;
    }
    if (callout && trim(line, is_space_or_tab) == U":::") {
      flush();
      callout = false;
      return;
    }
    Chars text = line;
    if (auto opened = callout_open(line)) {
      text = *opened;
    } else if (callout && ends_with_colons(trim_end(line, is_space_or_tab))) {
      Chars t = trim_end(line, is_space_or_tab);
      text = trim_end(t.substr(0, t.size() - 3), is_space_or_tab);
      callout = false;
    }
    bool item = strip_markers(text);
    if (auto h = heading(text)) {
      flush();
      blocks.push_back(Block{Block::Kind::inline_text, std::u32string(*h)});
      table = false;
      return;
    }
    if (item) {
      flush();
      pending = std::u32string(text);
    } else if (pending) {
      *pending += U'\n';
      *pending += text;
    } else {
      pending = std::u32string(text);
    }
    table = false;
  }
};

}  // namespace

std::optional<std::string> reference_definition(Chars line) {
  std::size_t lead = leading_spaces(line);
  if (lead > 3 || lead >= line.size() || line[lead] != '[') return std::nullopt;
  std::size_t close = line.find(U']', lead + 1);
  if (close == Chars::npos || close + 1 >= line.size() || line[close + 1] != ':') return std::nullopt;
  Chars label = line.substr(lead + 1, close - lead - 1);
  if (is_blank(label) || is_blank(line.substr(close + 2))) return std::nullopt;
  return normalize_label(base::unicode::encode(label));
}

Labels reference_labels(std::span<const Chars> lines) {
  Labels labels;
  for (Chars line : lines)
    if (auto label = reference_definition(line)) labels.insert(std::move(*label));
  return labels;
}

bool is_table_delimiter(Chars line) {
  Chars t = trim(line, is_white);
  if (!has(t, U'|') || !has(t, U'-')) return false;
  t = trim(t, [](char32_t c) { return c == '|'; });
  for (;;) {
    std::size_t bar = t.find(U'|');
    Chars cell = trim(trim(t.substr(0, bar), is_white), [](char32_t c) { return c == ':'; });
    if (cell.empty() || cell.find_first_not_of(U'-') != Chars::npos) return false;
    if (bar == Chars::npos) return true;
    t = t.substr(bar + 1);
  }
}

std::string plain(std::string_view text) {
  std::u32string chars = base::unicode::decode_lossy(text);
  std::vector<Chars> lines = lines_of(chars);
  Labels labels = reference_labels(lines);
  std::size_t longest = longest_label(labels);

  Pass pass;
  for (std::size_t i = 0; i < lines.size(); ++i) pass.line(lines, i);
  pass.flush();

  std::u32string joined;
  for (const Block& b : pass.blocks) {
    if (!joined.empty()) joined += U' ';
    if (b.kind == Block::Kind::verbatim)
      joined += b.text;
    else
      joined += inline_with(b.text, labels, longest);
  }
  return text::collapse_spaces(base::unicode::encode(joined));
}

}  // namespace orlumo_ai::plain
