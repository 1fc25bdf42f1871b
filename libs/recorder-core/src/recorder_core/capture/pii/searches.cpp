#include "recorder_core/capture/pii/internal/searches.hpp"

#include <algorithm>
#include <iterator>

#include "base/expected.hpp"
#include "base/unicode.hpp"
#include "recorder_core/capture/pii/internal/detectors.hpp"

namespace recorder_core::capture::pii {

namespace {

thread_local CountedSearches* counted = nullptr;

void count(const base::regex::Regex& pattern, std::size_t bytes, std::size_t starts) {
  if (counted != nullptr) counted->add(pattern, bytes, starts);
}

Finding<std::optional<Matched>> first_in_window(const base::regex::Regex& pattern, std::string_view text,
                                                std::size_t from, std::size_t end) {
  // One character before `from`, so that the engine sees what "\b" needs there.
  const std::size_t context = char_before(text, from);
  const std::string_view window = text.substr(context, end - context);
  BASE_TAKE(m, pattern.find_at(window, from - context), withheld);
  if (!m) return std::nullopt;
  Matched out;
  out.groups.resize(pattern.groups() + 1);
  for (std::size_t n = 0; n < out.groups.size(); ++n) {
    if (auto g = m->group(n)) out.groups[n] = Range{context + g->start, context + g->end};
  }
  return out;
}

}  // namespace

bool engine_space(char32_t c) { return c == U'\u180E' || base::unicode::is_white_space(c); }

std::size_t char_before(std::string_view text, std::size_t at) {
  if (at == 0) return 0;
  std::size_t back = at - 1;
  while (back > 0 && (static_cast<unsigned char>(text[back]) & 0xC0) == 0x80) --back;
  return back;
}

std::size_t char_after(std::string_view text, std::size_t at) {
  if (at >= text.size()) return text.size();
  auto d = base::unicode::decode_at(text, at);
  return at + (d ? d->length : 1);
}

std::size_t back_over(std::string_view text, std::size_t at, std::size_t floor, bool (*test)(char32_t)) {
  while (at > floor) {
    const std::size_t before = char_before(text, at);
    auto d = base::unicode::decode_at(text, before);
    if (!d || before < floor || !test(d->scalar)) break;
    at = before;
  }
  return at;
}

std::size_t on_over(std::string_view text, std::size_t at, bool (*test)(char32_t)) {
  while (at < text.size()) {
    auto d = base::unicode::decode_at(text, at);
    if (!d || !test(d->scalar)) break;
    at += d->length;
  }
  return at;
}

Finding<std::vector<base::regex::Match>> every_match(const base::regex::Regex& pattern,
                                                     std::string_view text) {
  count(pattern, text.size(), text.size());
  return matches_of(pattern, text);
}

Finding<bool> any_match(const base::regex::Regex& pattern, std::string_view text) {
  count(pattern, text.size(), text.size());
  return matches_in(pattern, text);
}

Finding<std::optional<Matched>> first_within(const base::regex::Regex& pattern, std::string_view text,
                                             std::size_t from, std::size_t end) {
  count(pattern, end - from, end - from);
  return first_in_window(pattern, text, from, end);
}

Finding<std::optional<Matched>> match_at(const base::regex::Regex& anchored, std::string_view text,
                                         std::size_t at, std::size_t end) {
  count(anchored, end - at, 1);
  return first_in_window(anchored, text, at, end);
}

Finding<std::optional<Range>> Onwards::from(std::size_t at) {
  if (!pass_) {
    BASE_TAKE(found, every_match(pattern_, text_));
    pass_.emplace();
    pass_->reserve(found.size());
    for (const auto& m : found) pass_->push_back({m.start(), m.end()});
  }
  auto next = std::lower_bound(pass_->begin(), pass_->end(), at,
                               [](const Range& r, std::size_t p) { return r.start < p; });
  if (next != pass_->begin()) {
    const Range& inside = *std::prev(next);
    if (inside.start < at && at < inside.end) {
      const std::size_t end =
          reach_ != nullptr ? std::min(text_.size(), reach_(text_, inside.end)) : text_.size();
      BASE_TAKE(m, first_within(pattern_, text_, at, end));
      // A match starting past `inside` is the pass's next one, which the window may have cut.
      if (m && m->range().start < inside.end) return m->range();
    }
  }
  if (next == pass_->end()) return std::nullopt;
  return *next;
}

CountedSearches::CountedSearches() : outer_(counted) { counted = this; }
CountedSearches::~CountedSearches() { counted = outer_; }

void CountedSearches::add(const base::regex::Regex& pattern, std::size_t bytes, std::size_t starts) {
  const void* key = &pattern.pattern();
  for (Entry& e : entries_) {
    if (e.pattern == key) {
      e.cost = {e.cost.searches + 1, e.cost.bytes + bytes, e.cost.starts + starts};
      return;
    }
  }
  entries_.push_back({key, {1, bytes, starts}});
}

SearchCost CountedSearches::total() const {
  SearchCost sum;
  for (const Entry& e : entries_) {
    sum = {sum.searches + e.cost.searches, sum.bytes + e.cost.bytes, sum.starts + e.cost.starts};
  }
  return sum;
}

SearchCost CountedSearches::of(const base::regex::Regex& pattern) const {
  const void* key = &pattern.pattern();
  for (const Entry& e : entries_) {
    if (e.pattern == key) return e.cost;
  }
  return {};
}

}  // namespace recorder_core::capture::pii
