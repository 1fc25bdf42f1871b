#pragma once
// The detectors behind `found_trying`, each in its own file, all of one shape: they search the
// run's text and offer every candidate through `Run::offer`.
#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/regex.hpp"
#include "recorder_core/capture/pii/found.hpp"
#include "recorder_core/capture/pii/internal/searches.hpp"

namespace recorder_core::capture::pii {

void add_hit(std::vector<Found>& kept, std::vector<Found>& tried, std::size_t start, std::size_t end,
             FoundKind kind);

// The hits kept so far, listed as `add_hit` lists them (in the order they were kept, a union
// of secrets where its last part came) and indexed by range, both updated in place: kept hits
// never overlap, so the ones a candidate overlaps sit next to each other in the index, just
// before where it would go, and one look finds them.
class Kept {
 public:
  // `add_hit`'s rule for a candidate, without a walk over every kept hit.
  void offer(const Found& candidate);
  // The hits in `add_hit`'s order.
  std::vector<Found> list() const;
  friend bool operator==(const Kept& kept, const std::vector<Found>& list) { return kept.list() == list; }

 private:
  std::vector<std::optional<Found>> slots_;  // in the order kept; none once joined into a union
  std::multimap<std::pair<std::size_t, std::size_t>, std::size_t> by_range_;  // to the slot
};

// One run of the detectors over one (normalised) text.
struct Run {
  std::string_view text;
  std::vector<Found>& tried;
  Kept kept;

  // `add_hit` on `kept`.
  void offer(std::size_t start, std::size_t end, FoundKind kind) {
    tried.push_back({{start, end}, kind});
    kept.offer({{start, end}, kind});
  }
  // A raw match kept for the per-kind switches, before its validity test.
  void record(std::size_t start, std::size_t end, FoundKind kind) { tried.push_back({{start, end}, kind}); }
};

using Searched = Finding<void>;

// Every match of a pattern over a text, or the reason the search was withheld.
Finding<std::vector<base::regex::Match>> matches_of(const base::regex::Regex& pattern, std::string_view text);
// Whether a pattern matches anywhere in a text.
Finding<bool> matches_in(const base::regex::Regex& pattern, std::string_view text);

Searched find_secrets(Run& run);
Searched find_emails(Run& run);
Searched find_ibans(Run& run);
Searched find_cards(Run& run);
Searched find_phones(Run& run);

// Every match of NAMED_SECRET over a text, found without trying it from every start.
Finding<std::vector<Matched>> named_secret_matches(std::string_view text);
// The engine's reading of NAMED_SECRET's caseless classes: the name's [A-Za-z0-9_.-] and the
// [a-z] of the word before it.
bool in_a_secret_name(char32_t c);
bool in_a_word_before_a_name(char32_t c);

// The pieces of a random-looking run (split at "/") that are key material of their own, as
// ranges of the text the run starts at `offset` in.
std::vector<Range> secrets_in_a_run(std::string_view run, std::size_t offset);

// The towns of the address search, offered only after the phone numbers.
struct Towns {
  std::vector<Range> ranges;
  bool after_a_street = false;  // the text also holds a street
};
Finding<Towns> find_streets_and_postcodes(Run& run);
// The reach of a street form whose house number comes last, and of a town after a street,
// for a match that starts inside one ending at `end` (`Onwards`).
std::size_t past_a_house_number(std::string_view text, std::size_t end);
std::size_t past_a_town(std::string_view text, std::size_t end);
// Where STREET_BEFORE_A_TOWN can start a match in the text before `cut`; none when it cannot
// match there at all.
std::optional<std::size_t> street_before_reaches(std::string_view text, std::size_t cut);

// The card windows of one digit-group match: maximal runs of 13 to 19 digits that pass the
// Luhn test, the longest first.
std::vector<Range> cards_within(std::string_view text, std::span<const Range> groups);
bool passes_luhn(std::string_view digits);
// ISO 13616 check: the remainder modulo 97 of the rearranged compact account number is 1.
bool iban_checks(std::string_view compact);

}  // namespace recorder_core::capture::pii
