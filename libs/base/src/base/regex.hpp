#pragma once
// Regular expressions on PCRE2, always in UTF mode with Unicode properties (UCP), so \w, \d,
// \s and \b are Unicode's; "$" matches only at the very end, "." matches all but LF and LF is
// the only newline. Patterns are JIT-compiled where the platform allows.
//
// A search that hits a resource limit, or a text that is not valid UTF-8, is a refusal: a
// caller that hides personal data must never read it as "no match".
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base::regex {

enum class Refusal {
  match_limit,      // the match limit (backtracking steps) was reached
  depth_limit,      // the interpreter's nesting depth limit was reached
  heap_limit,       // the interpreter's backtracking memory limit was reached
  jit_stack_limit,  // the JIT stack ran out
  invalid_utf8,     // the text is not valid UTF-8
  bad_offset,       // the start offset is past the end or inside a character
  failed,           // any other engine error (no memory, internal error)
};
std::string_view code(Refusal r);

struct CompileError {
  std::string message;     // PCRE2's own words
  std::size_t offset = 0;  // byte offset in the pattern
};

struct Span {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t size() const { return end - start; }
  bool empty() const { return start == end; }
  bool operator==(const Span&) const = default;
};

// One match: group 0 is the whole match; a group that took no part is absent.
class Match {
 public:
  Span span() const { return *groups_[0]; }
  std::size_t start() const { return groups_[0]->start; }
  std::size_t end() const { return groups_[0]->end; }
  // Capture group n; none when it did not take part or the pattern has fewer groups.
  std::optional<Span> group(std::size_t n) const { return n < groups_.size() ? groups_[n] : std::nullopt; }
  // The text of group n in the searched text (which must be the one searched).
  std::optional<std::string_view> text(std::string_view searched, std::size_t n = 0) const {
    auto g = group(n);
    if (!g) return std::nullopt;
    return searched.substr(g->start, g->size());
  }

 private:
  friend class Regex;
  std::vector<std::optional<Span>> groups_;
};

template <class T>
using Result = std::expected<T, Refusal>;

class Regex {
 public:
  static std::expected<Regex, CompileError> compile(std::string_view pattern);

  // The leftmost match starting at or after `start`; the text before `start` is still seen by
  // "^", "\b" and the like, so a search from an offset is not a search of a cut text.
  Result<std::optional<Match>> find_at(std::string_view text, std::size_t start) const;
  Result<std::optional<Match>> find(std::string_view text) const { return find_at(text, 0); }
  Result<bool> is_match(std::string_view text) const;

  // Successive non-overlapping leftmost matches; after an empty match the search goes on one
  // character later.
  Result<std::vector<Match>> all(std::string_view text) const;

  // The number of capture groups, group 0 not counted.
  std::size_t groups() const;
  const std::string& pattern() const;

 private:
  struct Compiled;
  explicit Regex(std::shared_ptr<const Compiled> c) : compiled_(std::move(c)) {}
  Result<std::optional<Match>> search(std::string_view text, std::size_t start, bool checked) const;
  std::shared_ptr<const Compiled> compiled_;  // shared read-only by every copy and thread
};

// The production limit on backtracking steps per search: far above what real lines of text
// need, low enough that a runaway pattern stops in well under a second.
constexpr std::uint32_t MATCH_LIMIT = 10'000'000;

// Test-only: lower (or restore) the match limit for every search in the process.
void set_match_limit_for_tests(std::uint32_t limit);
void reset_match_limit_for_tests();

}  // namespace base::regex
