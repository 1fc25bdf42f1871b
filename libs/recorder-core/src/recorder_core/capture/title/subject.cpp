#include "recorder_core/capture/title/subject.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "recorder_core/capture/element.hpp"

namespace recorder_core::capture::title {

namespace unicode = base::unicode;
namespace ascii = base::ascii;
using role::Role;

namespace {

constexpr std::size_t CANDIDATE_MAX = 60;

bool is_text_input(Role r) {
  return r == Role::ComboBox || r == Role::SearchField || r == Role::SecureTextField || r == Role::TextArea ||
         r == Role::TextField;
}

constexpr std::array<std::string_view, 23> MONTHS = {
    "jan",  "feb",  "mar",    "apr",       "may",     "jun",      "jul",     "aug",
    "sep",  "oct",  "nov",    "dec",       "january", "february", "march",   "april",
    "june", "july", "august", "september", "october", "november", "december"};
constexpr std::array<std::string_view, 14> DAYS = {"mon",      "tue",    "wed",      "thu",     "fri",
                                                   "sat",      "sun",    "monday",   "tuesday", "wednesday",
                                                   "thursday", "friday", "saturday", "sunday"};
constexpr std::array<std::string_view, 12> PROMPT_WORDS = {"ask",    "choose", "describe", "enter",
                                                           "find",   "paste",  "pick",     "search",
                                                           "select", "start",  "type",     "write"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& list, std::string_view s) {
  return std::ranges::find(list, s) != list.end();
}

// One piece of a word's skeleton.
enum class Piece { digits, month, day, other };
struct Run {
  Piece piece;
  std::string text;  // the skeleton's spelling of the run
};

std::vector<Run> runs_of(std::string_view word) {
  std::vector<Run> out;
  std::size_t i = 0;
  while (i < word.size()) {
    const bool digits = ascii::is_digit(word[i]);
    std::size_t j = i;
    while (j < word.size() && ascii::is_digit(word[j]) == digits) ++j;
    if (digits) {
      out.push_back({Piece::digits, "#"});
    } else {
      std::string bare;
      for (char c : word.substr(i, j - i))
        if (c != ',' && c != '.') bare += c;
      bare = unicode::to_lower(bare);
      if (one_of(MONTHS, bare))
        out.push_back({Piece::month, "@M"});
      else if (one_of(DAYS, bare))
        out.push_back({Piece::day, "@D"});
      else
        out.push_back({Piece::other, unicode::to_lower(word.substr(i, j - i))});
    }
    i = j;
  }
  return out;
}

// What may stand between the numbers and names of a value.
bool is_value_mark(char32_t c) {
  return c == ' ' || c == ',' || c == '-' || c == '.' || c == '/' || c == ':' || c == U'\u2013' ||
         c == U'\u2014';
}

bool only_value_marks(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto d = unicode::decode_at(s, i);
    if (!d || !is_value_mark(d->scalar)) return false;
    i += d->length;
  }
  return true;
}

bool only(std::string_view s, bool (*is)(char)) {
  return std::all_of(s.begin(), s.end(), [is](char c) { return is(c); });
}
bool ascii_digit(char c) { return ascii::is_digit(c); }
bool ascii_hex(char c) { return ascii::is_hex_digit(c); }
bool ascii_alnum(char c) { return ascii::is_alnum(c); }

bool has_white_space(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto d = unicode::decode_at(s, i);
    if (!d) {
      ++i;
      continue;
    }
    if (unicode::is_white_space(d->scalar)) return true;
    i += d->length;
  }
  return false;
}

// The text with the characters that are neither letters nor digits cut from both ends.
std::string_view letters_inside(std::string_view s) {
  auto keeps = [](char32_t c) { return unicode::is_alphabetic(c) || unicode::is_numeric(c); };
  std::size_t start = 0;
  while (start < s.size()) {
    auto d = unicode::decode_at(s, start);
    if (d && keeps(d->scalar)) break;
    start += d ? d->length : 1;
  }
  std::size_t end = s.size();
  while (end > start) {
    std::size_t i = end - 1;
    while (i > start && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    auto d = unicode::decode_at(s, i);
    if (d && i + d->length == end && keeps(d->scalar)) break;
    end = i;
  }
  return s.substr(start, end - start);
}

// Eight hex digits, '-', four hex digits, '-' at the start.
bool starts_like_a_uuid(std::string_view s) {
  if (s.size() < 14) return false;
  for (std::size_t i = 0; i < 14; ++i) {
    const bool dash = i == 8 || i == 13;
    if (dash ? s[i] != '-' : !ascii::is_hex_digit(s[i])) return false;
  }
  return true;
}

}  // namespace

bool is_window_list_item(const Subject& subject) {
  return subject.role == Role::MenuItem && subject.identity.identifier == WINDOW_LIST_ITEM;
}

std::optional<std::string> label_read(const Subject& subject) {
  std::string own;
  if (subject.text) {
    own = *subject.text;
    std::ranges::replace(own, '\n', ' ');
    own = std::string(unicode::trim(own));
    if (!own.empty() && !value_kind(own)) return own;
  }
  std::optional<std::string> humanized;
  if (const auto& id = subject.identity.identifier) {
    const std::string_view trimmed = unicode::trim(*id);
    if (!looks_opaque(trimmed)) humanized = humanize_identifier(trimmed);
  }
  const Identity& who = subject.identity;
  const std::array<const std::optional<std::string>*, 4> candidates = {&who.description, &who.placeholder,
                                                                       &who.help, &humanized};
  for (const std::optional<std::string>* candidate : candidates) {
    if (!*candidate) continue;
    const std::string_view c = unicode::trim(**candidate);
    if (c.empty() || unicode::count_code_points(c) > CANDIDATE_MAX || value_kind(c)) continue;
    return std::string(c);
  }
  if (!own.empty()) return own;
  return std::nullopt;
}

bool shows_only(const Subject& subject, std::string_view label) {
  if (!is_text_input(subject.role) || subject.role == Role::SecureTextField || subject.in_link) return false;
  if (subject.identity.placeholder && says_the_same(label) == says_the_same(*subject.identity.placeholder))
    return true;
  if (subject.role == Role::TextArea) return false;
  const std::string_view trimmed = unicode::trim(label);
  const std::vector<std::string_view> words = unicode::split_white_space(trimmed);
  if ((trimmed.ends_with('?') && words.size() > 1) || trimmed.ends_with("…")) return true;
  if (words.size() < 3) return false;
  return one_of(PROMPT_WORDS, unicode::to_lower(letters_inside(words.front())));
}

std::string says_the_same(std::string_view text) {
  std::string s = element::clean_to(text, SIZE_MAX).value_or(std::string());
  while (true) {
    if (s.ends_with('.') || s.ends_with(':'))
      s.pop_back();
    else if (s.ends_with("…"))
      s.resize(s.size() - std::string_view("…").size());
    else
      break;
  }
  return unicode::to_lower(s);
}

std::vector<std::string> value_skeleton(std::span<const std::string_view> words) {
  std::vector<std::string> out;
  out.reserve(words.size());
  for (std::string_view w : words) {
    std::string s;
    for (const Run& r : runs_of(w)) s += r.text;
    out.push_back(std::move(s));
  }
  return out;
}

std::optional<ValueKind> value_kind(std::string_view text) {
  const std::vector<std::string_view> words = unicode::split_white_space(text);
  if (words.empty()) return std::nullopt;
  std::size_t numbers = 0;
  bool named = false;
  std::string skeleton;
  for (std::string_view w : words) {
    if (!skeleton.empty()) skeleton += ' ';
    for (const Run& r : runs_of(w)) {
      // Judged by run, not by spelling, so a '#' or '@M' typed in the text is not a number.
      if (r.piece == Piece::other && !only_value_marks(r.text)) return std::nullopt;
      numbers += r.piece == Piece::digits;
      named = named || r.piece == Piece::month || r.piece == Piece::day;
      skeleton += r.text;
    }
  }
  if (skeleton == "#:#" || skeleton == "#:#:#") return ValueKind::Time;
  if (named) return ValueKind::Date;
  if (numbers == 0) return std::nullopt;
  return numbers <= 2 ? ValueKind::Number : ValueKind::Date;
}

std::vector<std::string> holds_an_id(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && !ascii::is_hex_digit(text[i])) ++i;
    std::size_t j = i;
    while (j < text.size() && ascii::is_hex_digit(text[j])) ++j;
    if (j > i) out.emplace_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

bool looks_opaque(std::string_view text) {
  const std::string_view t = unicode::trim(text);
  if (t.empty()) return true;
  if (t.starts_with("_NS:")) return true;
  if (t.starts_with("view_") && t.size() > 5 && only(t.substr(5), ascii_digit)) return true;
  if (has_white_space(t)) return true;

  const std::vector<std::string> pieces = holds_an_id(t);
  for (const std::string& p : pieces)
    if (p.size() >= 8 && std::ranges::any_of(p, ascii_digit)) return true;
  constexpr std::array<std::size_t, 5> UUID = {8, 4, 4, 4, 12};
  for (std::size_t i = 0; i + UUID.size() <= pieces.size(); ++i) {
    bool all = true;
    for (std::size_t k = 0; k < UUID.size(); ++k) all = all && pieces[i + k].size() == UUID[k];
    if (all) return true;
  }

  const std::string lower = ascii::lower(t);
  // Generated ids of the ":r1a:" form; the colons must be there, so "reload" stays a word.
  if (lower.size() > 3 && lower.front() == ':' && lower.back() == ':') {
    const std::string_view inner = std::string_view(lower).substr(1, lower.size() - 2);
    if (inner.size() > 1 && inner.front() == 'r' && only(inner.substr(1), ascii_alnum)) return true;
  }
  for (std::string_view prefix : {"radix", "headlessui", "mui", "react-aria"}) {
    if (lower.size() > prefix.size() && lower.starts_with(prefix) &&
        (lower[prefix.size()] == '-' || lower[prefix.size()] == ':'))
      return true;
  }
  if (only(t, ascii_digit)) return true;
  const std::size_t length = unicode::count_code_points(t);
  if (length <= 7) return false;
  if (only(t, ascii_hex)) return true;
  if (length <= 13) return false;
  return starts_like_a_uuid(t);
}

std::optional<std::string> humanize_identifier(std::string_view identifier) {
  std::string s(identifier);
  for (char& c : s)
    if (c == '-' || c == '.' || c == '_') c = ' ';
  std::string spaced;
  spaced.reserve(s.size() + 8);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (i > 0 && ascii::is_upper(c)) {
      const char before = s[i - 1];
      const bool after_lower = i + 1 < s.size() && ascii::is_lower(s[i + 1]);
      if (ascii::is_lower(before) || ascii::is_digit(before) || (ascii::is_upper(before) && after_lower))
        spaced += ' ';
    }
    spaced += c;
  }
  // Runs of white space become one space; the ends are kept as they are.
  std::string out;
  bool in_blank = false;
  for (std::size_t i = 0; i < spaced.size();) {
    auto d = unicode::decode_at(spaced, i);
    const std::size_t n = d ? d->length : 1;
    if (d && unicode::is_white_space(d->scalar)) {
      if (!in_blank) out += ' ';
      in_blank = true;
    } else {
      out.append(spaced, i, n);
      in_blank = false;
    }
    i += n;
  }
  out = ascii::lower(out);
  if (out.size() < 2) return std::nullopt;
  for (std::size_t i = 0; i + 1 < out.size(); ++i)
    if (ascii::is_lower(out[i]) && ascii::is_lower(out[i + 1])) return out;
  return std::nullopt;
}

bool is_content(std::string_view text) {
  return text.find('\n') != std::string_view::npos || unicode::split_white_space(text).size() >= 7;
}

bool names_nothing(const Subject& subject) {
  if (auto label = label_read(subject); label && !shows_only(subject, *label)) return false;
  switch (subject.role) {
    case Role::Dialog:
    case Role::DockItem:
    case Role::Tab:
    case Role::TabGroup:
    case Role::Window:
      return false;
    default:
      break;
  }
  if (subject.recent || is_window_list_item(subject)) return false;
  return true;
}

bool names_nothing(const std::optional<Subject>& subject) { return !subject || names_nothing(*subject); }

Subject without_personal(Subject subject, unblurred::Unblurred switches,
                         const unblurred::Detector& detector) {
  auto keep = [&](std::optional<std::string>& text) {
    if (text && switches.blurs_any_of(*text, detector)) text.reset();
  };
  keep(subject.text);
  keep(subject.identity.description);
  keep(subject.identity.placeholder);
  keep(subject.identity.help);
  keep(subject.identity.identifier);
  keep(subject.container);
  if (subject.place) {
    if (auto* popup = std::get_if<PopUp>(&*subject.place)) keep(popup->owner_label);
    if (auto* bar = std::get_if<Bar>(&*subject.place)) {
      const bool any = std::ranges::any_of(
          bar->path, [&](const std::string& title) { return switches.blurs_any_of(title, detector); });
      if (any) bar->path.clear();
    }
  }
  return subject;
}

}  // namespace recorder_core::capture::title
