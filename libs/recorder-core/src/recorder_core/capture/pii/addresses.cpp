#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "base/expected.hpp"
#include "base/unicode.hpp"
#include "recorder_core/capture/pii/checks.hpp"
#include "recorder_core/capture/pii/internal/detectors.hpp"
#include "recorder_core/capture/pii/patterns.hpp"

namespace recorder_core::capture::pii {

namespace {

constexpr std::array<std::string_view, 124> UK_AREAS = {
    "AB", "AL", "B",  "BA", "BB", "BD", "BH", "BL", "BN", "BR", "BS", "BT", "CA", "CB", "CF", "CH",
    "CM", "CO", "CR", "CT", "CV", "CW", "DA", "DD", "DE", "DG", "DH", "DL", "DN", "DT", "DY", "E",
    "EC", "EH", "EN", "EX", "FK", "FY", "G",  "GL", "GU", "GY", "HA", "HD", "HG", "HP", "HR", "HS",
    "HU", "HX", "IG", "IM", "IP", "IV", "JE", "KA", "KT", "KW", "KY", "L",  "LA", "LD", "LE", "LL",
    "LN", "LS", "LU", "M",  "ME", "MK", "ML", "N",  "NE", "NG", "NN", "NP", "NR", "NW", "OL", "OX",
    "PA", "PE", "PH", "PL", "PO", "PR", "RG", "RH", "RM", "S",  "SA", "SE", "SG", "SK", "SL", "SM",
    "SN", "SO", "SP", "SR", "SS", "ST", "SW", "SY", "TA", "TD", "TF", "TN", "TQ", "TR", "TS", "TW",
    "UB", "W",  "WA", "WC", "WD", "WF", "WN", "WR", "WS", "WV", "YO", "ZE"};

bool is_alphanumeric(char32_t c) { return base::unicode::is_alphabetic(c) || base::unicode::is_numeric(c); }

// The end of the text, or a character that is neither a letter nor a number.
bool ends_a_word(std::string_view text, std::size_t at) {
  auto d = base::unicode::decode_at(text, at);
  return !d || !is_alphanumeric(d->scalar);
}

bool only_spaces_and_commas(std::string_view between) {
  for (std::size_t at = 0; at < between.size();) {
    auto d = base::unicode::decode_at(between, at);
    if (!d || (d->scalar != U',' && !base::unicode::is_white_space(d->scalar))) return false;
    at += d->length;
  }
  return true;
}

bool overlaps(const Range& a, const Range& b) { return a.start < b.end && b.start < a.end; }

std::string_view slice(std::string_view text, Range r) { return text.substr(r.start, r.end - r.start); }

struct Street {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t extended = 0;
};

// A house-number letter ("12 b") or a compass direction ("NE") after the street.
std::size_t extended_end(std::string_view text, std::size_t end, Ends ends) {
  std::string_view after = text.substr(end);
  if (after.empty() || after[0] != ' ') return end;
  if (ends == Ends::NumberLast || ends == Ends::TypeFirst) {
    if (after.size() >= 2 && base::ascii::is_alpha(after[1]) && ends_a_word(text, end + 2)) return end + 2;
    return end;
  }
  for (std::string_view two : {"NE", "NW", "SE", "SW"}) {
    if (after.substr(1, 2) == two && ends_a_word(text, end + 3)) return end + 3;
  }
  if (after.size() >= 2 && std::string_view("NESW").find(after[1]) != std::string_view::npos &&
      ends_a_word(text, end + 2)) {
    return end + 2;
  }
  return end;
}

std::optional<std::string_view> size_word(std::string_view text, const Street& s, Ends ends) {
  if (ends == Ends::NumberLast || ends == Ends::TypeFirst) {
    auto words = base::unicode::split_white_space(text.substr(s.extended));
    if (words.empty()) return std::nullopt;
    return words[0];
  }
  auto words = base::unicode::split_white_space(text.substr(s.start, s.end - s.start));
  if (words.size() < 2) return std::nullopt;
  return words[1];
}

// "sent via Roma 12": the English preposition, not an Italian street type.
bool via_as_a_preposition(std::string_view text, std::size_t start, std::size_t end) {
  auto words = base::unicode::split_white_space(text.substr(start, end - start));
  if (words.empty() || words[0] != "via") return false;
  std::string_view before = base::unicode::trim_end(text.substr(0, start));
  return !before.empty() && before.back() != ':';
}

Finding<std::vector<Street>> streets(std::string_view text) {
  std::vector<Street> accepted;
  for (const StreetForm& form : STREETS()) {
    for (std::size_t at = 0; at <= text.size();) {
      BASE_TAKE(m, form.pattern.find_at(text, at), withheld);
      if (!m.has_value()) break;
      const Range r = after_the_mark(text, {m->start(), m->end()});
      if (via_as_a_preposition(text, r.start, r.end)) {
        at = r.start + 3;
        continue;
      }
      Street s{r.start, r.end, extended_end(text, r.end, form.ends)};
      const bool clear = std::none_of(accepted.begin(), accepted.end(), [&](const Street& other) {
        return overlaps({s.start, s.end}, {other.start, other.end});
      });
      if (clear &&
          lets_it_end(form.ends, text.substr(s.start, s.extended - s.start), text.substr(s.extended)) &&
          !is_a_size(size_word(text, s, form.ends))) {
        accepted.push_back(s);
      }
      at = std::max(r.end, at + 1);
    }
  }
  return accepted;
}

Finding<std::vector<Range>> taken(const Regex& pattern, std::string_view text) {
  BASE_TAKE(found, matches_of(pattern, text));
  std::vector<Range> out;
  out.reserve(found.size());
  for (const auto& m : found) out.push_back(after_the_mark(text, {m.start(), m.end()}));
  return out;
}

// A street written just before a town ("Piazza Navona 5, 00186 Roma").
Finding<std::vector<Range>> streets_before_towns(std::string_view text, const std::vector<Range>& known) {
  std::vector<Range> added;
  BASE_TAKE(towns, taken(TOWN(), text));
  for (const Range& town : towns) {
    if (!ends_a_part(text.substr(town.end))) continue;
    // Searched as a text of its own, so that its "$" is the town's start.
    const std::string_view before = text.substr(0, town.start);
    BASE_TAKE(m, STREET_BEFORE_A_TOWN().find(before), withheld);
    const std::size_t comma = before.rfind(',');
    if (!m.has_value() || comma == std::string_view::npos) continue;
    const Range street{after_the_mark(before, {m->start(), m->end()}).start, comma};
    if (street.start >= street.end) continue;
    const auto clashes = [&](const Range& r) { return overlaps(r, street); };
    if (std::any_of(known.begin(), known.end(), clashes) ||
        std::any_of(added.begin(), added.end(), clashes)) {
      continue;
    }
    added.push_back(street);
  }
  return added;
}

bool is_a_dash(char32_t c) { return c == U'-' || c == U'\u2013' || c == U'\u2014'; }

// Whether a town may begin at p: at the start of a part of the text, or after a street.
bool stands_apart(std::string_view text, std::size_t p, const std::vector<Range>& street_ranges) {
  if (std::any_of(street_ranges.begin(), street_ranges.end(), [&](const Range& s) { return s.end <= p; })) {
    return true;
  }
  const std::string_view before = base::unicode::trim_end(text.substr(0, p));
  if (before.empty()) return true;
  std::size_t last = before.size() - 1;
  while (last > 0 && (static_cast<unsigned char>(before[last]) & 0xC0) == 0x80) --last;
  auto d = base::unicode::decode_at(before, last);
  if (!d) return false;
  for (char32_t mark : {U':', U';', U'(', U',', U'|', U'\u00B7', U'\u2022'}) {
    if (d->scalar == mark) return true;
  }
  return is_a_dash(d->scalar) && last > 0 && before[last - 1] == ' ' && before.size() < p;
}

Finding<std::optional<Range>> first_from(const Regex& pattern, std::string_view text, std::size_t at) {
  BASE_TAKE(m, pattern.find_at(text, at), withheld);
  if (!m.has_value()) return std::nullopt;
  return after_the_mark(text, {m->start(), m->end()});
}

Finding<std::vector<Range>> towns(std::string_view text, const std::vector<Range>& candidates,
                                  const std::vector<Range>& street_ranges) {
  std::vector<Range> collected;
  const auto keep_if_apart = [&](const Range& r) {
    if (stands_apart(text, r.start, street_ranges) && ends_a_part(text.substr(r.end))) collected.push_back(r);
  };
  for (const Range& c : candidates) keep_if_apart(c);
  for (const Range& street : street_ranges) {
    for (const Regex* pattern : {&TOWN_AFTER_A_STREET(), &US_TOWN_AFTER_A_STREET()}) {
      BASE_TAKE(town, first_from(*pattern, text, street.end));
      if (town) keep_if_apart(*town);
    }
  }
  for (const Range& c : candidates) {
    const bool follows = std::any_of(street_ranges.begin(), street_ranges.end(), [&](const Range& s) {
      return s.end <= c.start && only_spaces_and_commas(text.substr(s.end, c.start - s.end));
    });
    if (follows) collected.push_back(c);
  }
  std::sort(collected.begin(), collected.end(), [](const Range& a, const Range& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  collected.erase(std::unique(collected.begin(), collected.end()), collected.end());
  return collected;
}

Finding<bool> holds_a_uk_code(std::string_view range_text) {
  const std::string upper = base::ascii::upper(range_text);
  BASE_TAKE(codes, matches_of(UK_CODE(), upper));
  for (const auto& code : codes) {
    auto area = code.text(upper, 1);
    auto last = code.text(upper, 2);
    if (!area || !last) continue;
    if (std::find(UK_AREAS.begin(), UK_AREAS.end(), *area) != UK_AREAS.end() && !is_a_size(*last))
      return true;
  }
  return false;
}

Finding<std::vector<Range>> postcodes(std::string_view text) {
  std::vector<Range> out;
  BASE_TAKE(uk, taken(UK_POSTCODE(), text));
  for (const Range& r : uk) {
    BASE_TAKE(code, holds_a_uk_code(slice(text, r)));
    if (code && lets_it_end(Ends::NumberFirst, slice(text, r), text.substr(r.end))) out.push_back(r);
  }
  BASE_TAKE(us, taken(US_TOWN(), text));
  for (const Range& r : us) {
    if (slice(text, r).find(',') != std::string_view::npos &&
        lets_it_end(Ends::NumberLast, slice(text, r), text.substr(r.end))) {
      out.push_back(r);
    }
  }
  return out;
}

Finding<bool> passes_the_gate(std::string_view text) {
  if (std::none_of(text.begin(), text.end(), base::ascii::is_digit)) return false;
  BASE_TAKE(postcode, matches_in(ANY_POSTCODE(), text));
  if (postcode) return true;
  for (const StreetForm& form : STREETS()) {
    BASE_TAKE(street, matches_in(form.pattern, text));
    if (street) return true;
  }
  return false;
}

}  // namespace

// Streets and postcodes, offered at once; towns kept for after the phone numbers.
Finding<Towns> find_streets_and_postcodes(Run& run) {
  const std::string_view text = run.text;
  BASE_TAKE(gate, passes_the_gate(text));
  if (!gate) return Towns{};

  BASE_TAKE(records, streets(text));
  std::sort(records.begin(), records.end(),
            [](const Street& a, const Street& b) { return a.start < b.start; });
  std::vector<Range> street_ranges;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Street& s = records[i];
    const std::size_t limit = i + 1 < records.size() ? records[i + 1].start : text.size();
    street_ranges.push_back({s.start, s.extended <= limit ? s.extended : s.end});
  }
  BASE_TAKE(before_towns, streets_before_towns(text, street_ranges));
  street_ranges.insert(street_ranges.end(), before_towns.begin(), before_towns.end());
  std::stable_sort(street_ranges.begin(), street_ranges.end(),
                   [](const Range& a, const Range& b) { return a.start < b.start; });

  BASE_TAKE(candidates, taken(TOWN(), text));
  BASE_TAKE(us, taken(US_TOWN(), text));
  for (const Range& r : us) {
    if (slice(text, r).find(',') == std::string_view::npos) candidates.push_back(r);
  }
  BASE_TAKE(found_towns, towns(text, candidates, street_ranges));
  BASE_TAKE(codes, postcodes(text));

  for (const Range& s : street_ranges) run.offer(s.start, s.end, FoundKind::Address);
  for (const Range& p : codes) run.offer(p.start, p.end, FoundKind::Address);
  return Towns{std::move(found_towns), !street_ranges.empty()};
}

}  // namespace recorder_core::capture::pii
