#pragma once
// Every search the detectors hand the engine goes through here. A search over the whole text
// is one pass; any other search is given a bounded window of the text, so that the engine's
// own check of the text and its scan cost that window, not the rest of the line. A test can
// count what each line costs.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "base/regex.hpp"
#include "recorder_core/capture/pii/found.hpp"

namespace recorder_core::capture::pii {

// A match with its groups as ranges of the whole text; group 0 is the match.
struct Matched {
  std::vector<std::optional<Range>> groups;

  Range range() const { return *groups[0]; }
  std::optional<Range> group(std::size_t n) const { return n < groups.size() ? groups[n] : std::nullopt; }
  std::optional<std::string_view> text(std::string_view searched, std::size_t n = 0) const {
    auto g = group(n);
    if (!g) return std::nullopt;
    return searched.substr(g->start, g->end - g->start);
  }
};

// Every match of a pattern over the whole text, as `Regex::all` gives them.
Finding<std::vector<base::regex::Match>> every_match(const base::regex::Regex& pattern,
                                                     std::string_view text);
// Whether a pattern matches anywhere in the text.
Finding<bool> any_match(const base::regex::Regex& pattern, std::string_view text);
// The leftmost match starting in [from, end) of the text cut at `end`, the text before `from`
// seen by "\b" and the like as in the whole text (one character of it is handed over).
// `from` and `end` lie on character boundaries.
Finding<std::optional<Matched>> first_within(const base::regex::Regex& pattern, std::string_view text,
                                             std::size_t from, std::size_t end);
// The same for a pattern anchored with "\G": the match starting exactly at `at`, if any.
Finding<std::optional<Matched>> match_at(const base::regex::Regex& anchored, std::string_view text,
                                         std::size_t at, std::size_t end);

// The engine's white space, "\s" (Unicode's White_Space and U+180E), for the scans that
// bound a window: a window cut by another reading could end before the engine would.
bool engine_space(char32_t c);

// Steps over characters: the start of the one before `at`, and the end of the one at `at`.
std::size_t char_before(std::string_view text, std::size_t at);
std::size_t char_after(std::string_view text, std::size_t at);
// Back from `at` over characters that pass `test`, never below `floor`.
std::size_t back_over(std::string_view text, std::size_t at, std::size_t floor, bool (*test)(char32_t));
// On from `at` over characters that pass `test`.
std::size_t on_over(std::string_view text, std::size_t at, bool (*test)(char32_t));

// The leftmost match of a pattern that starts at or after a position, for positions asked in
// rising order, as a search from each would find it, from one pass of successive matches: a
// position outside those matches has its answer in the pass; one inside a match of the pass
// is searched again, but only in the window that any match starting inside that one can
// read, up to `reach(text, end of that match)` (the whole text without a reach).
class Onwards {
 public:
  using Reach = std::size_t (*)(std::string_view text, std::size_t end);
  Onwards(const base::regex::Regex& pattern, std::string_view text, Reach reach = nullptr)
      : pattern_(pattern), text_(text), reach_(reach) {}

  // The match's whole range, boundary character and all.
  Finding<std::optional<Range>> from(std::size_t at);

 private:
  const base::regex::Regex& pattern_;
  std::string_view text_;
  Reach reach_;
  std::optional<std::vector<Range>> pass_;
};

// What the searches of one thread cost while a `CountedSearches` lives there.
struct SearchCost {
  std::size_t searches = 0;
  std::size_t bytes = 0;   // of text handed to the engine to scan
  std::size_t starts = 0;  // positions the engine may try a match at
};
class CountedSearches {
 public:
  CountedSearches();
  ~CountedSearches();
  CountedSearches(const CountedSearches&) = delete;
  CountedSearches& operator=(const CountedSearches&) = delete;

  // All searches, or those of one pattern.
  SearchCost total() const;
  SearchCost of(const base::regex::Regex& pattern) const;

  struct Entry {
    const void* pattern;
    SearchCost cost;
  };
  void add(const base::regex::Regex& pattern, std::size_t bytes, std::size_t starts);

 private:
  std::vector<Entry> entries_;
  CountedSearches* outer_;
};

}  // namespace recorder_core::capture::pii
