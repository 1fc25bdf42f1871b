#include "recorder_core/capture/pii.hpp"

#include <algorithm>

#include "base/ascii.hpp"
#include "base/expected.hpp"
#include "base/unicode.hpp"
#include "recorder_core/capture/pii/internal/detectors.hpp"

namespace recorder_core::capture::pii {

namespace {

bool overlaps(const Range& a, const Range& b) { return a.start < b.end && b.start < a.end; }

// Only white space and commas.
bool joins_addresses(std::string_view between) {
  for (std::size_t at = 0; at < between.size();) {
    auto d = base::unicode::decode_at(between, at);
    if (!d) return false;
    if (d->scalar != U',' && !base::unicode::is_white_space(d->scalar)) return false;
    at += d->length;
  }
  return true;
}

std::vector<Found> joined(std::string_view text, std::vector<Found> kept) {
  std::stable_sort(kept.begin(), kept.end(),
                   [](const Found& a, const Found& b) { return a.range.start < b.range.start; });
  std::vector<Found> out;
  for (const Found& hit : kept) {
    if (!out.empty() && hit.kind == FoundKind::Address && out.back().kind == FoundKind::Address &&
        out.back().range.end <= hit.range.start &&
        joins_addresses(text.substr(out.back().range.end, hit.range.start - out.back().range.end))) {
      out.back().range.end = hit.range.end;
      continue;
    }
    out.push_back(hit);
  }
  return out;
}

void mapped(std::vector<Found>& list, const std::vector<std::size_t>& map) {
  for (Found& f : list) f.range = {map[f.range.start], map[f.range.end]};
}

}  // namespace

Withheld withheld(base::regex::Refusal r) {
  switch (r) {
    case base::regex::Refusal::match_limit:
    case base::regex::Refusal::depth_limit:
    case base::regex::Refusal::heap_limit:
    case base::regex::Refusal::jit_stack_limit:
      return Withheld::search_limit;
    case base::regex::Refusal::invalid_utf8:
      return Withheld::invalid_text;
    case base::regex::Refusal::bad_offset:
    case base::regex::Refusal::failed:
      return Withheld::search_failed;
  }
  return Withheld::search_failed;
}

Finding<std::vector<base::regex::Match>> matches_of(const base::regex::Regex& pattern,
                                                    std::string_view text) {
  BASE_TAKE(all, pattern.all(text), withheld);
  return all;
}

Finding<bool> matches_in(const base::regex::Regex& pattern, std::string_view text) {
  BASE_TAKE(m, pattern.is_match(text), withheld);
  return m;
}

bool mixed(std::string_view text) {
  bool upper = false, lower = false, digit = false;
  for (char c : text) {
    upper = upper || base::ascii::is_upper(c);
    lower = lower || base::ascii::is_lower(c);
    digit = digit || base::ascii::is_digit(c);
  }
  return upper && lower && digit;
}

std::optional<AsRead> as_read(std::string_view text) {
  // Most texts hold no look-alike: find the first one before allocating anything.
  std::size_t first = text.size();
  for (std::size_t at = 0; at < text.size();) {
    auto d = base::unicode::decode_at(text, at);
    if (d && lookalike(d->scalar)) {
      first = at;
      break;
    }
    at += d ? d->length : 1;
  }
  if (first == text.size()) return std::nullopt;

  AsRead out;
  out.text.reserve(text.size());
  out.map.reserve(text.size() + 1);
  for (std::size_t at = 0; at < first; ++at) {
    out.text += text[at];
    out.map.push_back(at);
  }
  for (std::size_t at = first; at < text.size();) {
    auto d = base::unicode::decode_at(text, at);
    std::size_t length = d ? d->length : 1;
    if (auto latin = d ? lookalike(d->scalar) : std::nullopt) {
      out.text += *latin;
      out.map.push_back(at);
    } else {
      for (std::size_t i = 0; i < length; ++i) {
        out.text += text[at + i];
        out.map.push_back(at);
      }
    }
    at += length;
  }
  out.map.push_back(text.size());
  return out;
}

void add_hit(std::vector<Found>& kept, std::vector<Found>& tried, std::size_t start, std::size_t end,
             FoundKind kind) {
  const Found candidate{{start, end}, kind};
  tried.push_back(candidate);
  bool any_overlap = false;
  bool all_secrets = true;
  for (const Found& k : kept) {
    if (overlaps(k.range, candidate.range)) {
      any_overlap = true;
      all_secrets = all_secrets && k.kind == FoundKind::Secret;
    }
  }
  if (!any_overlap) {
    kept.push_back(candidate);
    return;
  }
  if (kind != FoundKind::Secret || !all_secrets) return;
  Range merged = candidate.range;
  std::erase_if(kept, [&](const Found& k) {
    if (!overlaps(k.range, candidate.range)) return false;
    merged.start = std::min(merged.start, k.range.start);
    merged.end = std::max(merged.end, k.range.end);
    return true;
  });
  kept.push_back({merged, FoundKind::Secret});
}

Finding<std::vector<Found>> found_trying(std::string_view text, std::vector<Found>& tried) {
  Run run{text, tried, {}};
  for (auto step : {&find_secrets, &find_emails, &find_ibans, &find_cards}) {
    BASE_TRY(step(run));
  }
  BASE_TAKE(towns, find_streets_and_postcodes(run));
  BASE_TRY(find_phones(run));
  for (const Range& town : towns.ranges) {
    run.offer(town.start, town.end, towns.after_a_street ? FoundKind::Address : FoundKind::Town);
  }
  return joined(text, run.kept.list());
}

Finding<std::vector<Found>> find(std::string_view text) {
  std::vector<Found> candidates;
  auto normalised = as_read(text);
  BASE_TAKE(hits, found_trying(normalised ? std::string_view(normalised->text) : text, candidates));
  if (normalised) mapped(hits, normalised->map);
  return hits;
}

Finding<std::vector<Found>> tried(std::string_view text) {
  std::vector<Found> candidates;
  auto normalised = as_read(text);
  BASE_TAKE(hits, found_trying(normalised ? std::string_view(normalised->text) : text, candidates));
  if (normalised) mapped(candidates, normalised->map);
  return candidates;
}

Finding<std::vector<LineFindings>> find_in_lines(std::span<const ocr::Line> lines) {
  std::vector<LineFindings> out;
  out.reserve(lines.size());
  for (const ocr::Line& line : lines) {
    LineFindings per_reading;
    for (const ocr::Reading& reading : line.readings()) {
      BASE_TAKE(hits, find(reading.text));
      per_reading.push_back(std::move(hits));
    }
    out.push_back(std::move(per_reading));
  }
  return out;
}

std::vector<Range> ranges(std::string_view text) {
  auto hits = find(text);
  if (!hits) return {Range{0, text.size()}};
  std::vector<Range> out;
  out.reserve(hits->size());
  for (const Found& f : *hits) out.push_back(f.range);
  return out;
}

}  // namespace recorder_core::capture::pii
