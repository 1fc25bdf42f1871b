#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "base/expected.hpp"
#include "base/unicode.hpp"
#include "recorder_core/capture/pii/checks.hpp"
#include "recorder_core/capture/pii/internal/detectors.hpp"
#include "recorder_core/capture/pii/internal/searches.hpp"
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

bool is_white_space(char32_t c) { return base::unicode::is_white_space(c); }
bool is_not_white_space(char32_t c) { return !base::unicode::is_white_space(c); }
bool is_engine_space(char32_t c) { return engine_space(c); }
bool is_not_engine_space(char32_t c) { return !engine_space(c); }

// The end of the text, or a character that is neither a letter nor a number.
bool ends_a_word(std::string_view text, std::size_t at) {
  auto d = base::unicode::decode_at(text, at);
  return !d || !base::unicode::is_alphanumeric(d->scalar);
}

// Non-empty ranges that never overlap one another, ordered by start (so their ends rise too):
// of those starting before a range ends, only the last can overlap it.
class Disjoint {
 public:
  bool overlaps(const Range& r) const {
    auto after = ends_.lower_bound(r.end);
    return after != ends_.begin() && std::prev(after)->second > r.start;
  }
  void add(const Range& r) { ends_.emplace(r.start, r.end); }

 private:
  std::map<std::size_t, std::size_t> ends_;
};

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
    // Only the first word: splitting all the rest of the text would cost it for every street.
    const std::size_t word = on_over(text, s.extended, is_white_space);
    const std::size_t end = on_over(text, word, is_not_white_space);
    if (word == end) return std::nullopt;
    return text.substr(word, end - word);
  }
  auto words = base::unicode::split_white_space(text.substr(s.start, s.end - s.start));
  if (words.size() < 2) return std::nullopt;
  return words[1];
}

// "sent via Roma 12": the English preposition, not an Italian street type.
bool via_as_a_preposition(std::string_view text, std::size_t start, std::size_t end) {
  auto words = base::unicode::split_white_space(text.substr(start, end - start));
  if (words.empty() || words[0] != "via") return false;
  std::string_view before = text.substr(0, back_over(text, start, 0, is_white_space));
  return !before.empty() && before.back() != ':';
}

bool number_last(Ends ends) { return ends == Ends::NumberLast || ends == Ends::TypeFirst; }

Finding<std::vector<Street>> streets(std::string_view text) {
  std::vector<Street> accepted;
  Disjoint taken_ranges;
  for (const StreetForm& form : STREETS()) {
    Onwards onwards(form.pattern, text, number_last(form.ends) ? &past_a_house_number : nullptr);
    for (std::size_t at = 0; at <= text.size();) {
      BASE_TAKE(m, onwards.from(at));
      if (!m.has_value()) break;
      const Range r = after_the_mark(text, *m);
      if (via_as_a_preposition(text, r.start, r.end)) {
        at = r.start + 3;
        continue;
      }
      Street s{r.start, r.end, extended_end(text, r.end, form.ends)};
      if (!taken_ranges.overlaps({s.start, s.end}) &&
          lets_it_end(form.ends, text.substr(s.start, s.extended - s.start), text.substr(s.extended)) &&
          !is_a_size(size_word(text, s, form.ends))) {
        accepted.push_back(s);
        taken_ranges.add({s.start, s.end});
      }
      at = std::max(r.end, at + 1);
    }
  }
  return accepted;
}

Finding<std::vector<Range>> taken(const Regex& pattern, std::string_view text) {
  BASE_TAKE(found, every_match(pattern, text));
  std::vector<Range> out;
  out.reserve(found.size());
  for (const auto& m : found) out.push_back(after_the_mark(text, {m.start(), m.end()}));
  return out;
}

// A street written just before a town ("Piazza Navona 5, 00186 Roma").
Finding<std::vector<Range>> streets_before_towns(std::string_view text, const std::vector<Range>& towns,
                                                 const std::vector<Range>& known) {
  std::vector<Range> added;
  Disjoint taken_ranges;
  for (const Range& r : known) taken_ranges.add(r);
  for (const Range& town : towns) {
    if (!ends_a_part(text.substr(town.end))) continue;
    auto from = street_before_reaches(text, town.start);
    if (!from) continue;
    // Searched as a text of its own, so that its "$" is the town's start.
    const std::string_view before = text.substr(*from, town.start - *from);
    BASE_TAKE(m, first_within(STREET_BEFORE_A_TOWN(), before, 0, before.size()));
    if (!m.has_value()) continue;
    const std::size_t comma = text.rfind(',', town.start);
    const Range street{after_the_mark(text, {*from + m->range().start, *from + m->range().end}).start, comma};
    if (street.start >= street.end) continue;
    if (taken_ranges.overlaps(street)) continue;
    added.push_back(street);
    taken_ranges.add(street);
  }
  return added;
}

bool is_a_dash(char32_t c) { return c == U'-' || c == U'\u2013' || c == U'\u2014'; }

// Whether a town may begin at p: at the start of a part of the text, or after a street.
bool stands_apart(std::string_view text, std::size_t p, std::size_t first_street_end) {
  if (first_street_end <= p) return true;
  // Stepping back from p, not trimming all the text before it from its start.
  const std::string_view before = text.substr(0, back_over(text, p, 0, is_white_space));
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

bool is_space_or_comma(char32_t c) { return c == U',' || base::unicode::is_white_space(c); }

Finding<std::vector<Range>> towns(std::string_view text, const std::vector<Range>& candidates,
                                  const std::vector<Range>& street_ranges) {
  std::vector<std::size_t> street_ends;
  street_ends.reserve(street_ranges.size());
  for (const Range& s : street_ranges) street_ends.push_back(s.end);
  std::sort(street_ends.begin(), street_ends.end());
  const std::size_t first_street_end = street_ends.empty() ? text.size() + 1 : street_ends.front();

  std::vector<Range> collected;
  const auto keep_if_apart = [&](const Range& r) {
    if (stands_apart(text, r.start, first_street_end) && ends_a_part(text.substr(r.end)))
      collected.push_back(r);
  };
  for (const Range& c : candidates) keep_if_apart(c);
  Onwards towns_after(TOWN_AFTER_A_STREET(), text, &past_a_town);
  Onwards us_towns_after(US_TOWN_AFTER_A_STREET(), text, &past_a_town);
  for (const Range& street : street_ranges) {
    for (Onwards* onwards : {&towns_after, &us_towns_after}) {
      BASE_TAKE(town, onwards->from(street.end));
      if (town) keep_if_apart(after_the_mark(text, *town));
    }
  }
  for (const Range& c : candidates) {
    // Some street ends where only white space and commas stand between it and the candidate.
    const std::size_t gap = back_over(text, c.start, 0, is_space_or_comma);
    auto street_end = std::lower_bound(street_ends.begin(), street_ends.end(), gap);
    if (street_end != street_ends.end() && *street_end <= c.start) collected.push_back(c);
  }
  std::sort(collected.begin(), collected.end(), [](const Range& a, const Range& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  collected.erase(std::unique(collected.begin(), collected.end()), collected.end());
  return collected;
}

Finding<bool> holds_a_uk_code(std::string_view range_text) {
  const std::string upper = base::ascii::upper(range_text);
  BASE_TAKE(codes, every_match(UK_CODE(), upper));
  for (const auto& code : codes) {
    auto area = code.text(upper, 1);
    auto last = code.text(upper, 2);
    if (!area || !last) continue;
    if (std::find(UK_AREAS.begin(), UK_AREAS.end(), *area) != UK_AREAS.end() && !is_a_size(*last))
      return true;
  }
  return false;
}

Finding<std::vector<Range>> postcodes(std::string_view text, const std::vector<Range>& us) {
  std::vector<Range> out;
  BASE_TAKE(uk, taken(UK_POSTCODE(), text));
  for (const Range& r : uk) {
    BASE_TAKE(code, holds_a_uk_code(slice(text, r)));
    if (code && lets_it_end(Ends::NumberFirst, slice(text, r), text.substr(r.end))) out.push_back(r);
  }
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
  BASE_TAKE(postcode, any_match(ANY_POSTCODE(), text));
  if (postcode) return true;
  for (const StreetForm& form : STREETS()) {
    BASE_TAKE(street, any_match(form.pattern, text));
    if (street) return true;
  }
  return false;
}

}  // namespace

// The forms whose house number comes last consume no ASCII digit before it, so a match that
// starts inside another one reads at most to the end of that one's house number (five digits,
// a range or fraction of five more and a letter) and a character past it.
std::size_t past_a_house_number(std::string_view text, std::size_t end) {
  std::size_t to = std::min(text.size(), end + 16);
  while (to < text.size() && (static_cast<unsigned char>(text[to]) & 0xC0) == 0x80) ++to;
  return char_after(text, to);
}

// A town after a street is a postal code (at most two runs of text between white space) and
// at most three words (each within one run), or three words, a state and a ZIP code: at most
// six runs from the end of the match it starts in, and a character past them.
std::size_t past_a_town(std::string_view text, std::size_t end) {
  std::size_t to = end;
  for (int run = 0; run < 6; ++run)
    to = on_over(text, on_over(text, to, is_engine_space), is_not_engine_space);
  return char_after(text, to);
}

// Where STREET_BEFORE_A_TOWN can match in the text before a town at `cut`: it ends with a
// comma and white space only, and before the comma holds at most four runs of text between
// white space (three words and a house number) and the one character before them.
std::optional<std::size_t> street_before_reaches(std::string_view text, std::size_t cut) {
  const std::size_t blank = back_over(text, cut, 0, is_engine_space);
  if (blank == 0 || text[blank - 1] != ',') return std::nullopt;
  std::size_t from = blank;
  for (int run = 0; run < 4 && from > 0; ++run) {
    from = back_over(text, back_over(text, from, 0, is_engine_space), 0, is_not_engine_space);
  }
  return char_before(text, from);
}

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
  BASE_TAKE(town_forms, taken(TOWN(), text));
  BASE_TAKE(before_towns, streets_before_towns(text, town_forms, street_ranges));
  street_ranges.insert(street_ranges.end(), before_towns.begin(), before_towns.end());
  std::stable_sort(street_ranges.begin(), street_ranges.end(),
                   [](const Range& a, const Range& b) { return a.start < b.start; });

  std::vector<Range> candidates = town_forms;
  BASE_TAKE(us, taken(US_TOWN(), text));
  for (const Range& r : us) {
    if (slice(text, r).find(',') == std::string_view::npos) candidates.push_back(r);
  }
  BASE_TAKE(found_towns, towns(text, candidates, street_ranges));
  BASE_TAKE(codes, postcodes(text, us));

  for (const Range& s : street_ranges) run.offer(s.start, s.end, FoundKind::Address);
  for (const Range& p : codes) run.offer(p.start, p.end, FoundKind::Address);
  return Towns{std::move(found_towns), !street_ranges.empty()};
}

}  // namespace recorder_core::capture::pii
