#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "base/expected.hpp"
#include "base/unicode.hpp"
#include "recorder_core/capture/pii.hpp"
#include "recorder_core/capture/pii/checks.hpp"
#include "recorder_core/capture/pii/internal/detectors.hpp"
#include "recorder_core/capture/pii/internal/searches.hpp"
#include "recorder_core/capture/pii/patterns.hpp"

namespace recorder_core::capture::pii {

namespace {

namespace ascii = base::ascii;

bool all_of(std::string_view s, bool (*test)(char)) { return std::all_of(s.begin(), s.end(), test); }

Searched offer_whole(Run& run, const Regex& pattern) {
  BASE_TAKE(found, every_match(pattern, run.text));
  for (const auto& m : found) run.offer(m.start(), m.end(), FoundKind::Secret);
  return {};
}

Searched fixed_forms(Run& run) {
  for (const Regex* pattern : {&SECRET(), &JWT(), &PRIVATE_KEY(), &BEARER(), &CREDENTIALS()}) {
    if (auto done = offer_whole(run, *pattern); !done) return done;
  }
  return {};
}

Searched checked_forms(Run& run) {
  for (const CheckedSecret& pair : CHECKED_SECRETS()) {
    BASE_TAKE(found, every_match(pair.pattern, run.text));
    for (const auto& m : found) {
      auto group = m.text(run.text, 1);
      if (group && pair.check(*group)) run.offer(m.start(), m.end(), FoundKind::Secret);
    }
  }
  return {};
}

// Whether the run follows a host name's top-level domain, a dotted number or a port, so that
// its first piece is not key material.
bool after_a_host(std::string_view text, std::size_t start, std::string_view head) {
  if (start == 0) return false;
  const char before = text[start - 1];
  if (before == '.') {
    if (head.size() >= 2 && head.size() <= 24 && all_of(head, ascii::is_alpha)) return true;
    if (head.size() >= 1 && head.size() <= 3 && all_of(head, ascii::is_digit)) return true;
  }
  return before == ':' && head.size() >= 1 && head.size() <= 5 && all_of(head, ascii::is_digit);
}

bool piece_passes(std::string_view piece, bool run_has_slash) {
  const std::size_t n = piece.size();
  if (n >= 40 && mixed(piece)) {
    auto joiners = static_cast<std::size_t>(
        std::count_if(piece.begin(), piece.end(), [](char c) { return c == '-' || c == '_'; }));
    if (6 * joiners <= n && 2 * lower_stretches(piece) <= n) return true;
  }
  return n >= 32 && run_has_slash && all_of(piece, ascii::is_hex_digit) &&
         std::any_of(piece.begin(), piece.end(), ascii::is_digit);
}

}  // namespace

// The pieces of a run, split at "/", that are key material of their own.
std::vector<Range> secrets_in_a_run(std::string_view run, std::size_t offset) {
  std::vector<Range> out;
  const bool has_slash = run.find('/') != std::string_view::npos;
  for (std::size_t from = 0; from <= run.size();) {
    std::size_t slash = std::min(run.find('/', from), run.size());
    std::string_view piece = run.substr(from, slash - from);
    if (!piece.empty() && piece_passes(piece, has_slash)) out.push_back({offset + from, offset + slash});
    from = slash + 1;
  }
  return out;
}

namespace {

Searched random_runs(Run& run) {
  BASE_TAKE(found, every_match(RUN(), run.text));
  for (const auto& m : found) {
    const std::string_view text = *m.text(run.text);
    const std::string_view head = text.substr(0, text.find('/'));
    const bool host = after_a_host(run.text, m.start(), head);
    const bool long_run = text.size() >= 40;
    if (long_run) {
      BASE_TAKE(random, is_a_random_key(text, host));
      if (random) {
        run.offer(m.start(), m.end(), FoundKind::Secret);
        continue;
      }
    }
    std::vector<Range> candidates = secrets_in_a_run(text, m.start());
    if (long_run && candidates.empty() && host) {
      BASE_TAKE(random, is_a_random_key(text, false));
      if (random) candidates.push_back({m.start(), m.end()});
    }
    for (const Range& r : candidates) run.offer(r.start, r.end, FoundKind::Secret);
  }
  return {};
}

Searched labelled_keys(Run& run) {
  BASE_TAKE(found, every_match(LABELLED_KEY(), run.text));
  for (const auto& m : found) {
    auto value = m.group(1);
    if (!value) continue;
    // A vendor key inside the value was found whole by the fixed forms already.
    BASE_TAKE(vendor, any_match(SECRET(), run.text.substr(value->start, value->size())));
    if (!vendor) run.offer(value->start, value->end, FoundKind::Secret);
  }
  return {};
}

Searched invitations(Run& run) {
  BASE_TAKE(found, every_match(INVITATION(), run.text));
  for (const auto& m : found) {
    auto code = m.group(1);
    if (!code) continue;
    if (code->size() <= 12) {
      // A short plain word ("invite/friends") is a page, not a code.
      BASE_TAKE(word, any_match(WORD(), run.text.substr(code->start, code->size())));
      if (word) continue;
    }
    run.offer(code->start, code->end, FoundKind::Secret);
  }
  return {};
}

constexpr std::array<std::string_view, 7> SECRET_SUFFIXES = {"key",    "secret", "token", "password",
                                                             "passwd", "pepper", "pwd"};
constexpr std::array<std::string_view, 8> NOT_SECRET_KEYS = {"hot",     "sort",     "unique",    "primary",
                                                             "foreign", "shortcut", "partition", "composite"};
constexpr std::array<std::string_view, 9> STATE_WORDS = {"disabled",  "required",  "optional",
                                                         "automatic", "generated", "unlimited",
                                                         "inherited", "undefined", "configured"};

bool ends_in_joiner(std::string_view s) {
  return !s.empty() && (s.back() == '_' || s.back() == '-' || s.back() == '.');
}

// The suffix stands as a word of its own in the name.
bool on_a_word_boundary(std::string_view name, std::string_view stem, std::string_view suffix) {
  if (suffix == "pwd") return ends_in_joiner(stem);
  if (ends_in_joiner(stem) || stem.empty()) return true;
  const char first = name[stem.size()];
  const char before = name[stem.size() - 1];
  if (ascii::is_upper(first) && (ascii::is_lower(before) || ascii::is_digit(before))) return true;
  return std::none_of(name.begin(), name.end(), ascii::is_lower);
}

// What kind of key the name speaks of: the last part of its stem, and of that its last
// camel-case hump ("sort" of sort_key, "Pub" of myPubKey).
std::string qualifier_of(std::string_view stem, std::optional<std::string_view> word_before) {
  while (ends_in_joiner(stem)) stem.remove_suffix(1);
  std::size_t cut = stem.find_last_of("-._");
  std::string_view part = cut == std::string_view::npos ? stem : stem.substr(cut + 1);
  for (std::size_t i = part.size(); i-- > 1;) {
    if (ascii::is_upper(part[i]) && (ascii::is_lower(part[i - 1]) || ascii::is_digit(part[i - 1]))) {
      part = part.substr(i);
      break;
    }
  }
  if (part.empty()) return word_before ? ascii::lower(*word_before) : std::string();
  return ascii::lower(part);
}

bool is_spaces(char c) { return c == ' ' || c == '\t'; }

// Decides one match of a named secret; answers the value's range when it is offered.
Finding<std::optional<Range>> named_value(std::string_view text, const Matched& m) {
  auto name_span = m.group(2);
  auto separator = m.group(3);
  auto value_span = m.group(5);
  if (!name_span || !separator || !value_span) return std::nullopt;
  const std::string_view name = *m.text(text, 2);
  const std::string_view value = *m.text(text, 5);
  const auto quote = m.text(text, 4);
  const bool strong = *m.text(text, 3) == "=" || (quote && !quote->empty());

  const std::string lower = ascii::lower(name);
  std::string_view suffix;
  for (std::string_view s : SECRET_SUFFIXES) {
    if (std::string_view(lower).ends_with(s)) {
      suffix = s;
      break;
    }
  }
  if (suffix.empty()) return std::nullopt;
  const std::string_view stem = name.substr(0, name.size() - suffix.size());
  if (!on_a_word_boundary(name, stem, suffix)) return std::nullopt;

  if (suffix == "key") {
    BASE_TAKE(shortcut, any_match(SHORTCUT(), value));
    if (shortcut) return std::nullopt;
    const std::string qualifier = qualifier_of(stem, m.text(text, 1));
    if (qualifier == "pub" || qualifier == "public") return std::nullopt;
    if (std::find(NOT_SECRET_KEYS.begin(), NOT_SECRET_KEYS.end(), qualifier) != NOT_SECRET_KEYS.end()) {
      std::string_view rest = value;
      if (!rest.empty() && (rest.front() == '[' || rest.front() == '(')) rest.remove_prefix(1);
      if (!rest.empty() && (rest.back() == ')' || rest.back() == ']')) rest.remove_suffix(1);
      BASE_TAKE(words, any_match(WORDS(), rest));
      if (words) return std::nullopt;
    }
  }

  if (value.find(".env.") != std::string_view::npos || value.find("environ") != std::string_view::npos) {
    return std::nullopt;
  }
  if (std::size_t p = value.find('('); p != std::string_view::npos && p >= 3) {
    const std::string_view callee = value.substr(0, p);
    BASE_TAKE(called, any_match(CALLED(), callee));
    if (called && lower_stretches(callee) > 0) return std::nullopt;
  }
  BASE_TAKE(placeholder, any_match(PLACEHOLDER(), value));
  if (placeholder) return std::nullopt;
  const std::string lower_value = ascii::lower(value);
  if (std::find(STATE_WORDS.begin(), STATE_WORDS.end(), lower_value) != STATE_WORDS.end())
    return std::nullopt;

  const Range offered{value_span->start, value_span->end};
  if (strong) return offered;

  // An unquoted "name: value" that opens a line or follows a bracket or comma may be a field
  // of code or of a data literal naming an identifier.
  std::size_t at = name_span->start;
  while (at > 0 && is_spaces(text[at - 1])) --at;
  if (at == 0 || std::string_view("[{(,").find(text[at - 1]) != std::string_view::npos) {
    std::string_view bare = value;
    if (!bare.empty() && (bare.back() == ')' || bare.back() == ']' || bare.back() == '}'))
      bare.remove_suffix(1);
    BASE_TAKE(code_name, any_match(CODE_NAME(), bare));
    std::string_view after = text.substr(value_span->end);
    while (!after.empty() && is_spaces(after.front())) after.remove_prefix(1);
    const bool closes =
        after.empty() || std::string_view("),;]}").find(after.front()) != std::string_view::npos;
    if (code_name && closes) return std::nullopt;
  }
  return offered;
}

bool is_quote(char c) { return c == '"' || c == '\''; }
bool is_space_or_tab(char32_t c) { return c == U' ' || c == U'\t'; }
bool in_a_value(char32_t c) { return !engine_space(c) && c != U'"' && c != U'\'' && c != U',' && c != U';'; }

// The fewest characters of a value.
constexpr std::size_t VALUE_LENGTH = 8;

}  // namespace

bool in_a_secret_name(char32_t c) {
  // The case-insensitive [A-Za-z0-9_.-]: also the Kelvin sign (k) and the long s.
  if (c < 0x80) return ascii::is_alnum(static_cast<char>(c)) || c == U'_' || c == U'.' || c == U'-';
  return c == U'\u212A' || c == U'\u017F';
}

bool in_a_word_before_a_name(char32_t c) {
  if (c < 0x80) return ascii::is_alpha(static_cast<char>(c));
  return c == U'\u212A' || c == U'\u017F';
}

// Every match of NAMED_SECRET over the text, without a scan from every start: a match holds a
// name that ends (an optional quote and white space aside) just before a ":" or "=", so each
// separator has at most two starts, the word before its name and the name, and it is tried at
// those alone, in a window up to its value's eighth character.
Finding<std::vector<Matched>> named_secret_matches(std::string_view text) {
  static const Regex kAnchored =
      compiled_or_stop("\\G(?:" + NAMED_SECRET().pattern() + ")", "the named secret pattern compiles");
  std::vector<Matched> out;
  std::size_t at = 0;  // where the last match ended
  for (std::size_t from = 0;;) {
    const std::size_t separator = text.find_first_of(":=", from);
    if (separator == std::string_view::npos) break;
    from = separator + 1;
    std::size_t name_end = back_over(text, separator, at, engine_space);
    if (name_end > at && is_quote(text[name_end - 1])) --name_end;
    const std::size_t name = back_over(text, name_end, at, in_a_secret_name);
    if (name == name_end) continue;
    std::size_t starts[2];
    std::size_t count = 0;
    const std::size_t blank = back_over(text, name, at, is_space_or_tab);
    if (blank < name) {
      const std::size_t word = back_over(text, blank, at, in_a_word_before_a_name);
      if (word < blank) starts[count++] = word;
    }
    starts[count++] = name;

    std::size_t value = on_over(text, separator + 1, engine_space);
    if (value < text.size() && is_quote(text[value])) ++value;
    std::size_t probe = value;
    for (std::size_t n = 0; n < VALUE_LENGTH && probe < text.size(); ++n) {
      auto d = base::unicode::decode_at(text, probe);
      if (!d || !in_a_value(d->scalar)) break;
      probe += d->length;
    }
    for (std::size_t i = 0; i < count; ++i) {
      BASE_TAKE(m, match_at(kAnchored, text, starts[i], probe));
      if (!m) continue;
      // The value runs on past the window as far as its characters go.
      const std::size_t end = on_over(text, probe, in_a_value);
      m->groups[0]->end = end;
      m->groups[5]->end = end;
      out.push_back(std::move(*m));
      at = end;
      from = std::max(from, end);
      break;
    }
  }
  return out;
}

namespace {

Searched named_secrets(Run& run) {
  BASE_TAKE(found, named_secret_matches(run.text));
  for (const auto& m : found) {
    BASE_TAKE(value, named_value(run.text, m));
    if (value) run.offer(value->start, value->end, FoundKind::Secret);
  }
  return {};
}

}  // namespace

// Keys, tokens and password values come first so that they win every overlap.
Searched find_secrets(Run& run) {
  for (auto step :
       {&fixed_forms, &checked_forms, &random_runs, &labelled_keys, &invitations, &named_secrets}) {
    if (auto done = step(run); !done) return done;
  }
  return {};
}

}  // namespace recorder_core::capture::pii
