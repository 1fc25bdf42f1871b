// The inline layer of Markdown to plain text.
//
// Every look-ahead that could run to the end of the text (a "[" to its "]", a "(" to its ")",
// a "<" to its ">", a backtick run to the next run of its length) is answered from one table
// built in a single pass, and the opener search of emphasis keeps per-kind lower bounds, so a
// text costs time linear in its length however deep its links nest.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <unordered_map>

#include "base/unicode.hpp"
#include "orlumo_ai/plain.hpp"
#include "orlumo_ai/plain_internal.hpp"
#include "orlumo_ai/text.hpp"

namespace orlumo_ai::plain {

namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// Positions fit 32 bits: answers are capped far below 4 Gi characters.
std::uint32_t u32(std::size_t n) { return static_cast<std::uint32_t>(n); }

bool is_ascii_letter(char32_t c) { return is_ascii(c, base::ascii::is_alpha); }
bool is_ascii_digit(char32_t c) { return is_ascii(c, base::ascii::is_digit); }
// Printable and neither a letter nor a digit.
bool is_ascii_punctuation(char32_t c) { return c > 0x20 && c < 0x7F && !is_ascii(c, base::ascii::is_alnum); }
using base::unicode::is_alphanumeric;

// ---- Links -------------------------------------------------------------------------------

// The bracket or parenthesis that closes the one at `open`, walking as the link rules do:
// a "\" passes over the next character. kNone when it never closes before `hi`.
std::size_t walk_close(Chars chars, std::size_t open, std::size_t hi, char32_t up, char32_t down) {
  std::size_t depth = 0;
  for (std::size_t i = open; i < hi; ++i) {
    char32_t c = chars[i];
    if (c == '\\' && i != open) {
      ++i;
    } else if (c == up) {
      ++depth;
    } else if (c == down && --depth == 0) {
      return i;
    }
  }
  return kNone;
}

struct LinkAt {
  std::size_t close;  // the "]" that ends the link text
  std::size_t end;
};

// The link rules over any way of finding closing brackets, so the one-off public walk and the
// table-driven scan cannot drift apart.
template <class Closes, class Known>
std::optional<LinkAt> link_at(Chars chars, std::size_t open, std::size_t hi, const Closes& closes,
                              const Known& known) {
  if (open >= hi || chars[open] != '[') return std::nullopt;
  std::size_t close = closes(open, U'[');
  if (close == kNone || close >= hi) return std::nullopt;
  Chars text = chars.substr(open + 1, close - open - 1);
  std::size_t after = close + 1;
  if (after < hi && chars[after] == '(') {
    std::size_t end = closes(after, U'(');
    if (end == kNone || end >= hi) return std::nullopt;
    return LinkAt{close, end + 1};
  }
  if (after < hi && chars[after] == '[') {
    std::size_t end = closes(after, U'[');
    if (end == kNone || end >= hi) return std::nullopt;
    Chars label = chars.substr(after + 1, end - after - 1);
    if (!known(is_blank(label) ? text : label)) return std::nullopt;
    return LinkAt{close, end + 1};
  }
  if (!known(text)) return std::nullopt;
  return LinkAt{close, close + 1};
}

bool label_known(Chars label, const Labels& labels) {
  return !labels.empty() && labels.contains(normalize_label(base::unicode::encode(label)));
}

// ---- Angle brackets ----------------------------------------------------------------------

bool is_tag_with_space(Chars name) {
  static constexpr std::array<std::u32string_view, 18> kNames = {
      U"p",  U"br", U"li", U"ul", U"ol", U"tr", U"td",  U"th",    U"hr",
      U"h1", U"h2", U"h3", U"h4", U"h5", U"h6", U"div", U"table", U"blockquote"};
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

bool begins_with_scheme(Chars s) {
  std::size_t colon = s.find(U':');
  if (colon == Chars::npos || colon < 2 || colon > 32 || !is_ascii_letter(s[0])) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    char32_t c = s[i];
    if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// `stop` is the first "<", ">" or "\n" after the "<" at `open`, or kNone.
Angle angle_at(Chars chars, std::size_t open, std::size_t stop) {
  Angle plain_lt{U"<", open + 1};
  if (stop == kNone || chars[stop] != '>' || stop == open + 1) return plain_lt;
  Chars between = chars.substr(open + 1, stop - open - 1);
  bool spaced = std::any_of(between.begin(), between.end(),
                            [](char32_t c) { return base::unicode::is_white_space(c); });
  if (!spaced && (between.find(U'@') != Chars::npos || begins_with_scheme(between)))
    return Angle{between, stop + 1};
  std::size_t at = between.find_first_not_of(U'/');
  if (at == Chars::npos || !is_ascii_letter(between[at])) return plain_lt;
  std::size_t end = at;
  while (end < between.size() &&
         (is_ascii_letter(between[end]) || is_ascii_digit(between[end]) || between[end] == '-'))
    ++end;
  std::u32string name(between.substr(at, end - at));
  // The name holds ASCII letters, digits and "-" only.
  for (char32_t& c : name) c = static_cast<char32_t>(base::ascii::to_lower(static_cast<char>(c)));
  return Angle{is_tag_with_space(name) ? U" " : U"", stop + 1};
}

// ---- Entities ----------------------------------------------------------------------------

struct Entity {
  std::u32string_view name;
  char32_t c;
};
constexpr std::array<Entity, 29> kEntities = {{
    {U"lt", 0x3C},      {U"gt", 0x3E},       {U"amp", 0x26},     {U"reg", 0xAE},     {U"deg", 0xB0},
    {U"yen", 0xA5},     {U"quot", 0x22},     {U"apos", 0x27},    {U"nbsp", 0xA0},    {U"copy", 0xA9},
    {U"bull", 0x2022},  {U"euro", 0x20AC},   {U"cent", 0xA2},    {U"sect", 0xA7},    {U"para", 0xB6},
    {U"trade", 0x2122}, {U"mdash", 0x2014},  {U"ndash", 0x2013}, {U"lsquo", 0x2018}, {U"rsquo", 0x2019},
    {U"ldquo", 0x201C}, {U"rdquo", 0x201D},  {U"laquo", 0xAB},   {U"raquo", 0xBB},   {U"times", 0xD7},
    {U"pound", 0xA3},   {U"hellip", 0x2026}, {U"middot", 0xB7},  {U"divide", 0xF7},
}};

int digit_value(char32_t c, unsigned radix) {
  int v = -1;
  if (is_ascii_digit(c))
    v = static_cast<int>(c - '0');
  else if (is_ascii(c, base::ascii::is_hex_digit))
    v = static_cast<int>(base::ascii::to_lower(static_cast<char>(c)) - 'a' + 10);
  return v >= 0 && static_cast<unsigned>(v) < radix ? v : -1;
}

// Digits (one "+" allowed first) as an unsigned 32-bit number, or none.
std::optional<std::uint32_t> number_of(Chars digits, unsigned radix) {
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char32_t c : digits) {
    int v = digit_value(c, radix);
    if (v < 0) return std::nullopt;
    n = n * radix + static_cast<unsigned>(v);
    if (n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(n);
}

std::optional<char32_t> entity_of(Chars name) {
  if (name.size() >= 2 && name[0] == '#') {
    std::optional<std::uint32_t> n =
        (name[1] == 'x' || name[1] == 'X') ? number_of(name.substr(2), 16) : number_of(name.substr(1), 10);
    if (!n) return std::nullopt;
    if (*n == 0 || (*n >= 0xD800 && *n <= 0xDFFF) || *n > 0x10FFFF) return base::unicode::REPLACEMENT;
    return static_cast<char32_t>(*n);
  }
  for (const Entity& e : kEntities)
    if (e.name == name) return e.c;
  return std::nullopt;
}

// ---- The scan ----------------------------------------------------------------------------

struct Scan {
  Chars chars;
  const Labels& labels;
  std::size_t longest_label;         // in code points
  std::vector<std::uint32_t> jump;   // per position; see build()
  std::vector<std::uint32_t> solid;  // prefix counts of non-space characters, with labels

  static constexpr std::uint32_t kNoJump = std::numeric_limits<std::uint32_t>::max();

  std::size_t jump_at(std::size_t i) const { return jump[i] == kNoJump ? kNone : jump[i]; }

  // One pass fills `jump`:
  //  - at an unescaped "[" or "(": its closing "]" or ")";
  //  - at a "<": the first "<", ">" or "\n" after it;
  //  - at the first backtick of a run: the start of the next run of the same length, and at
  //    its second backtick the next run one shorter (where the scan lands after "\`").
  // Escaped means an odd run of "\" right before, which is exactly what the link walk skips.
  void build() {
    const std::size_t n = chars.size();
    jump.assign(n, kNoJump);
    std::vector<std::uint32_t> brackets, parens;
    std::size_t backslashes = 0;
    for (std::size_t i = 0; i < n; ++i) {
      char32_t c = chars[i];
      bool escaped = backslashes % 2 == 1;
      backslashes = c == '\\' ? backslashes + 1 : 0;
      if (escaped) continue;
      if (c == '[')
        brackets.push_back(static_cast<std::uint32_t>(i));
      else if (c == '(')
        parens.push_back(static_cast<std::uint32_t>(i));
      else if (c == ']' && !brackets.empty()) {
        jump[brackets.back()] = static_cast<std::uint32_t>(i);
        brackets.pop_back();
      } else if (c == ')' && !parens.empty()) {
        jump[parens.back()] = static_cast<std::uint32_t>(i);
        parens.pop_back();
      }
    }
    std::uint32_t stop = kNoJump;
    std::unordered_map<std::size_t, std::uint32_t> next_run;  // run length -> nearest start
    for (std::size_t i = n; i-- > 0;) {
      char32_t c = chars[i];
      if (c == '<') jump[i] = stop;
      if (c == '<' || c == '>' || c == '\n') stop = static_cast<std::uint32_t>(i);
      if (c == '`' && (i == 0 || chars[i - 1] != '`')) {
        std::size_t len = 1;
        while (i + len < n && chars[i + len] == '`') ++len;
        auto same = next_run.find(len);
        jump[i] = same == next_run.end() ? kNoJump : same->second;
        if (len >= 2) {
          auto shorter = next_run.find(len - 1);
          jump[i + 1] = shorter == next_run.end() ? kNoJump : shorter->second;
        }
        next_run[len] = static_cast<std::uint32_t>(i);
      }
    }
    if (!labels.empty()) {
      solid.assign(n + 1, 0);
      for (std::size_t i = 0; i < n; ++i) solid[i + 1] = solid[i] + (text::is_space(chars[i]) ? 0 : 1);
    }
  }

  bool known(Chars label) const {
    if (labels.empty()) return false;
    // Normalising never drops a character that is not white space, so a label with more of
    // them than the longest defined one cannot match.
    std::size_t from = static_cast<std::size_t>(label.data() - chars.data());
    if (solid[from + label.size()] - solid[from] > longest_label) return false;
    return label_known(label, labels);
  }

  std::optional<LinkAt> link(std::size_t open, std::size_t hi) const {
    auto closes = [this](std::size_t at, char32_t) { return jump_at(at); };
    auto is_known = [this](Chars label) { return known(label); };
    return link_at(chars, open, hi, closes, is_known);
  }

  void run(std::u32string& result) const;
};

int kind_of(const Piece& closer) {
  if (closer.delimiter == '~') return 12 + (closer.run == 2 ? 1 : 0);
  int base = closer.delimiter == '*' ? 0 : 6;
  return base + (closer.can_open ? 3 : 0) + static_cast<int>(closer.run % 3);
}

bool pairs(const Piece& opener, const Piece& closer) {
  if (closer.delimiter == '~') return opener.run == closer.run;
  return (!opener.can_close && !closer.can_open) || (opener.run + closer.run) % 3 != 0 ||
         (opener.run % 3 == 0 && closer.run % 3 == 0);
}

// Matches the delimiter runs of one level, `runs` indexing them in `pieces` in order.
void match_emphasis(std::vector<Piece>& pieces, std::span<const std::uint32_t> runs) {
  std::vector<std::size_t> stack;
  // bottom[k]: no opener below this stack height pairs with a closer of kind k. Openers below
  // it are never touched again except by being cut off, so the bound only has to follow the
  // stack down.
  std::array<std::size_t, 14> bottom{};
  auto cut = [&](std::size_t height) {
    stack.resize(height);
    for (std::size_t& b : bottom) b = std::min(b, height);
  };
  for (std::uint32_t idx : runs) {
    Piece& p = pieces[idx];
    if (p.delimiter == '~' && p.run >= 3) continue;
    if (p.can_close && p.remaining > 0 && !stack.empty()) {
      int k = kind_of(p);
      while (p.remaining > 0 && !stack.empty()) {
        std::size_t found = kNone;
        for (std::size_t s = stack.size(); s-- > bottom[k];) {
          const Piece& o = pieces[stack[s]];
          if (o.delimiter == p.delimiter && o.remaining > 0 && pairs(o, p)) {
            found = s;
            break;
          }
        }
        if (found == kNone) {
          bottom[k] = stack.size();
          break;
        }
        cut(found + 1);
        Piece& o = pieces[stack[found]];
        std::uint32_t used = p.delimiter == '~'                       ? std::min(o.remaining, p.remaining)
                             : (o.remaining >= 2 && p.remaining >= 2) ? 2
                                                                      : 1;
        o.remaining -= used;
        p.remaining -= used;
        if (o.remaining == 0) cut(found);
      }
    }
    if (p.can_open && p.remaining > 0) stack.push_back(idx);
  }
}

// A link's text is a level of its own: its delimiters match among themselves, and what it turns
// into is plain text to the level around it. The levels live on an explicit stack, so nesting
// costs no call depth, and they share one text buffer and one list of pieces in output order,
// so no level's output is copied into the level around it.
void Scan::run(std::u32string& result) const {
  struct Level {
    std::size_t lo, hi;      // the characters of this level
    std::size_t resume;      // where the level around it goes on afterwards
    std::size_t runs_from;   // its first delimiter run in `runs`
  };
  std::u32string buf;
  std::vector<Piece> pieces;
  std::vector<std::uint32_t> runs;  // indexes of the open levels' delimiter runs, innermost last
  std::vector<Level> levels;
  std::size_t text_from = 0;
  auto end_text = [&] {
    if (buf.size() > text_from) pieces.push_back(Piece{0, u32(text_from), u32(buf.size())});
    text_from = buf.size();
  };

  levels.push_back(Level{0, chars.size(), chars.size(), 0});
  std::size_t i = 0;
  while (!levels.empty()) {
    const std::size_t lo = levels.back().lo;
    const std::size_t hi = levels.back().hi;
    if (i >= hi) {
      end_text();
      const Level done = levels.back();
      levels.pop_back();
      match_emphasis(pieces, std::span<const std::uint32_t>(runs).subspan(done.runs_from));
      runs.resize(done.runs_from);
      i = done.resume;
      continue;
    }
    char32_t c = chars[i];
    switch (c) {
      case '!':
        if (i + 1 < hi && chars[i + 1] == '[') {
          if (auto l = link(i + 1, hi)) {
            i = l->end;  // an image goes whole, its text too
            continue;
          }
        }
        buf += c;
        ++i;
        continue;
      case '&': {
        std::size_t reach = std::min(hi, i + 34);
        std::size_t semi = kNone;
        for (std::size_t j = i + 1; j < reach; ++j)
          if (chars[j] == ';') {
            semi = j;
            break;
          }
        if (semi != kNone && semi > i + 1) {
          if (auto e = entity_of(chars.substr(i + 1, semi - i - 1))) {
            buf += *e;
            i = semi + 1;
            continue;
          }
        }
        buf += c;
        ++i;
        continue;
      }
      case '*':
      case '_':
      case '~': {
        std::size_t j = i;
        while (j < hi && chars[j] == c) ++j;
        std::optional<char32_t> before, after;
        if (i > lo) before = chars[i - 1];
        if (j < hi) after = chars[j];
        Flanks f = flanking(c, before, after);
        end_text();
        runs.push_back(u32(pieces.size()));
        pieces.push_back(
            Piece{c, u32(buf.size()), u32(buf.size()), u32(j - i), u32(j - i), f.can_open, f.can_close});
        i = j;
        continue;
      }
      case '<': {
        std::size_t stop = jump_at(i);
        Angle a = angle_at(chars, i, stop != kNone && stop < hi ? stop : kNone);
        buf += a.output;
        i = a.next;
        continue;
      }
      case '[':
        if (auto l = link(i, hi)) {
          end_text();
          levels.push_back(Level{i + 1, l->close, l->end, runs.size()});
          ++i;
          continue;
        }
        buf += c;
        ++i;
        continue;
      case '\\':
        if (i + 1 >= hi) {
          buf += c;
          ++i;
          continue;
        }
        if (chars[i + 1] == '\n') {
          buf += U' ';
        } else if (is_ascii_punctuation(chars[i + 1])) {
          buf += chars[i + 1];
        } else {
          buf += c;
          buf += chars[i + 1];
        }
        i += 2;
        continue;
      case '`': {
        std::size_t j = i;
        while (j < hi && chars[j] == '`') ++j;
        std::size_t close = jump_at(i);
        if (close != kNone && close < hi) {
          for (std::size_t k = j; k < close; ++k) buf += chars[k] == '\n' ? U' ' : chars[k];
          i = close + (j - i);
        } else {
          buf.append(j - i, U'`');
          i = j;
        }
        continue;
      }
      default:
        buf += c;
        ++i;
        continue;
    }
  }

  for (const Piece& p : pieces) {
    if (p.delimiter == 0)
      result.append(buf, p.begin, p.end - p.begin);
    else
      result.append(p.remaining, p.delimiter);
  }
}

}  // namespace

std::size_t longest_label(const Labels& labels) {
  std::size_t longest = 0;
  for (const std::string& l : labels) longest = std::max(longest, base::unicode::count_code_points(l));
  return longest;
}

std::u32string inline_with(Chars text, const Labels& labels, std::size_t longest) {
  Scan scan{text, labels, longest, {}, {}};
  scan.build();
  std::u32string out;
  scan.run(out);
  return out;
}

std::u32string inline_text(Chars text, const Labels& labels) {
  return inline_with(text, labels, longest_label(labels));
}

std::optional<Link> link(Chars chars, std::size_t open, const Labels& labels) {
  auto closes = [chars](std::size_t at, char32_t up) {
    return walk_close(chars, at, chars.size(), up, up == '[' ? U']' : U')');
  };
  auto known = [&labels](Chars label) { return label_known(label, labels); };
  auto l = link_at(chars, open, chars.size(), closes, known);
  if (!l) return std::nullopt;
  return Link{chars.substr(open + 1, l->close - open - 1), l->end};
}

std::string normalize_label(std::string_view label) {
  return base::unicode::to_lower(text::collapse_spaces(label));
}

Flanks flanking(char32_t delimiter, std::optional<char32_t> before, std::optional<char32_t> after) {
  auto white = [](std::optional<char32_t> c) { return !c || is_white(*c); };
  auto punctuation = [](std::optional<char32_t> c) { return c && !is_white(*c) && !is_alphanumeric(*c); };
  bool left = !white(after) && (!punctuation(after) || white(before) || punctuation(before));
  bool right = !white(before) && (!punctuation(before) || white(after) || punctuation(after));
  if (delimiter == '_')
    return Flanks{left && (!right || punctuation(before)), right && (!left || punctuation(after))};
  return Flanks{left, right};
}

Angle angle(Chars chars, std::size_t open) {
  std::size_t stop = kNone;
  for (std::size_t i = open + 1; i < chars.size(); ++i)
    if (chars[i] == '<' || chars[i] == '>' || chars[i] == '\n') {
      stop = i;
      break;
    }
  return angle_at(chars, open, stop);
}

}  // namespace orlumo_ai::plain
