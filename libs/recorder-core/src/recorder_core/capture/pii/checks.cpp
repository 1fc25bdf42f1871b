#include "recorder_core/capture/pii/checks.hpp"

#include <algorithm>

#include "base/ascii.hpp"
#include "base/expected.hpp"
#include "base/unicode.hpp"
#include "recorder_core/capture/pii.hpp"
#include "recorder_core/capture/pii/internal/detectors.hpp"
#include "recorder_core/capture/pii/internal/searches.hpp"

namespace recorder_core::capture::pii {

namespace {

namespace ascii = base::ascii;


std::optional<char32_t> first_char(std::string_view text) {
  auto d = base::unicode::decode_at(text, 0);
  if (!d) return std::nullopt;
  return d->scalar;
}

}  // namespace

std::size_t lower_stretches(std::string_view text) {
  std::size_t total = 0;
  std::size_t run = 0;
  for (char c : text) {
    if (ascii::is_lower(c)) {
      ++run;
    } else {
      if (run >= 3) total += run;
      run = 0;
    }
  }
  if (run >= 3) total += run;
  return total;
}

const std::array<CheckedSecret, 3>& CHECKED_SECRETS() {
  static const std::array<CheckedSecret, 3> kPairs = [] {
    constexpr std::string_view kMessage = "a key pattern compiles";
    return std::array<CheckedSecret, 3>{
        CheckedSecret{compiled_or_stop(R"(\bre_([A-Za-z0-9_]{20,}))", kMessage), &mixed},
        CheckedSecret{compiled_or_stop(R"((?i)\bbasic\s+([A-Za-z0-9+/]{12,}={0,2}))", kMessage), &not_a_word},
        CheckedSecret{
            compiled_or_stop(
                R"((?i)(?:https?://)?[a-z0-9-]+(?:\.[a-z0-9-]+)+(?:/[^\s/]+)*?/(?:services|hooks|[a-z0-9]*webhooks?[a-z0-9]*)/(\S+))",
                kMessage),
            &holds_a_hooks_token},
    };
  }();
  return kPairs;
}

Range after_the_mark(std::string_view text, Range range) {
  if (range.start == range.end) return range;
  auto d = base::unicode::decode_at(text, range.start);
  if (d && !base::unicode::is_alphanumeric(d->scalar)) return {range.start + d->length, range.end};
  return range;
}

bool lets_it_end(Ends ends, std::string_view matched, std::string_view rest) {
  auto first = base::unicode::decode_at(rest, 0);
  if (!first) return true;
  char32_t c = first->scalar;
  if (base::unicode::is_alphanumeric(c)) return false;
  if (c == U'.' || c == U',') return !(rest.size() > 1 && ascii::is_digit(rest[1]));
  if (!base::unicode::is_white_space(c)) return true;
  switch (ends) {
    case Ends::NumberFirst:
    case Ends::NumberLast:
      return true;
    case Ends::TypeFirst: {
      auto m = first_char(matched);
      if (!m || !base::unicode::is_lowercase(*m)) return true;
      auto next = first_char(base::unicode::trim_start(rest));
      return !(next && base::unicode::is_lowercase(*next));
    }
    case Ends::ShortNumberFirst: {
      auto next = first_char(base::unicode::trim_start(rest));
      return !(next && base::unicode::is_alphabetic(*next));
    }
  }
  return true;
}

bool ends_a_part(std::string_view rest) {
  std::string_view t = base::unicode::trim_start(rest);
  if (t.empty()) return true;
  for (std::string_view opener : {"(", ")", ",", ";", "|", "\u00B7", "\u2022"}) {
    if (t.starts_with(opener)) return true;
  }
  if (t.size() == 1 || t.size() == rest.size()) return false;
  if (t.starts_with("- ")) return true;
  if (t.size() < 4) return false;
  return t.starts_with("\u2013 ") || t.starts_with("\u2014 ");
}

bool is_a_size(std::optional<std::string_view> word) {
  if (!word) return false;
  std::string_view w = *word;
  // Trailing punctuation goes, character by character from the end.
  while (!w.empty()) {
    std::size_t at = w.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(w[at]) & 0xC0) == 0x80) --at;
    auto d = base::unicode::decode_at(w, at);
    if (d && base::unicode::is_alphanumeric(d->scalar)) break;
    w = w.substr(0, at);
  }
  for (std::string_view unit : SIZE_UNITS) {
    if (ascii::upper(w) == unit) return true;
  }
  return false;
}

bool not_a_word(std::string_view s) {
  if (std::any_of(s.begin(), s.end(),
                  [](char c) { return ascii::is_digit(c) || c == '+' || c == '/' || c == '='; })) {
    return true;
  }
  std::string_view rest;
  if (!s.empty() && static_cast<unsigned char>(s[0]) < 0x80) rest = s.substr(1);
  bool capital_in_rest = std::any_of(rest.begin(), rest.end(), ascii::is_upper);
  bool lower_anywhere = std::any_of(s.begin(), s.end(), ascii::is_lower);
  return capital_in_rest && lower_anywhere;
}

bool holds_a_hooks_token(std::string_view s) {
  return s.size() >= 16 && std::count_if(s.begin(), s.end(), ascii::is_digit) >= 6;
}

Finding<bool> is_a_random_key(std::string_view run, bool first_is_word) {
  if (!mixed(run)) return false;
  std::size_t words = 0;
  std::size_t others = 0;
  std::size_t index = 0;
  for (std::size_t from = 0;; ++index) {
    std::size_t slash = run.find('/', from);
    std::string_view piece =
        run.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from);
    if (!piece.empty()) {
      bool word = index == 0 && first_is_word;
      if (!word) {
        BASE_TAKE(m, any_match(WORD(), piece));
        word = m;
      }
      ++(word ? words : others);
    }
    if (slash == std::string_view::npos) break;
    from = slash + 1;
  }
  if (words > others) return false;
  std::size_t d = static_cast<std::size_t>(
      std::count_if(run.begin(), run.end(), [](char c) { return c == '-' || c == '_'; }));
  if (16 * d > run.size()) return false;
  if (2 * lower_stretches(run) > run.size()) return false;
  return true;
}

bool could_be_key_body(std::string_view line) {
  std::string_view t = base::unicode::trim(line);
  std::size_t n = 0;
  std::size_t spaces = 0;
  std::size_t others = 0;
  for (std::size_t at = 0; at < t.size();) {
    auto d = base::unicode::decode_at(t, at);
    std::size_t length = d ? d->length : 1;
    char32_t c = d ? d->scalar : base::unicode::REPLACEMENT;
    ++n;
    if (c == U' ') {
      ++spaces;
    } else if (!base::unicode::is_alphanumeric(c) && c != U'+' && c != U'/' && c != U'=' && c != U'|') {
      ++others;
    }
    at += length;
  }
  if (n < 4) return false;
  if (8 * spaces > n) return false;
  std::size_t limit = std::max<std::size_t>(n / 16, 1);
  if (others > limit) return false;
  if (2 * lower_stretches(t) > t.size()) return false;
  return true;
}

Finding<bool> is_key_body(std::string_view line) {
  if (!could_be_key_body(line)) return false;
  if (base::unicode::count_code_points(base::unicode::trim(line)) < 40) return false;
  BASE_TAKE(hits, find(line));
  return std::any_of(hits.begin(), hits.end(), [](const Found& f) { return f.kind == FoundKind::Secret; });
}

Finding<bool> opens_private_key(std::string_view line) { return any_match(PRIVATE_KEY(), line); }
Finding<bool> closes_private_key(std::string_view line) { return any_match(PRIVATE_KEY_END(), line); }

}  // namespace recorder_core::capture::pii
