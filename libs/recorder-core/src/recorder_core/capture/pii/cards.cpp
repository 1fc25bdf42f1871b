#include <algorithm>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "base/expected.hpp"
#include "recorder_core/capture/pii/internal/detectors.hpp"
#include "recorder_core/capture/pii/internal/searches.hpp"
#include "recorder_core/capture/pii/patterns.hpp"

namespace recorder_core::capture::pii {

namespace {

constexpr std::size_t FEWEST_CARD_DIGITS = 13;
constexpr std::size_t MOST_CARD_DIGITS = 19;

struct Window {
  std::size_t i = 0;
  std::size_t j = 0;  // exclusive
  std::size_t digits = 0;
};

}  // namespace

bool passes_luhn(std::string_view digits) {
  unsigned sum = 0;
  bool doubled = false;
  for (auto c = digits.rbegin(); c != digits.rend(); ++c) {
    unsigned d = static_cast<unsigned>(*c - '0');
    if (doubled) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
    doubled = !doubled;
  }
  return sum % 10 == 0;
}

std::vector<Range> cards_within(std::string_view text, std::span<const Range> groups) {
  const std::size_t n = groups.size();
  // prefix[k]: the digits of groups 0 to k-1, so a window's count is one subtraction and only
  // windows of 13 to 19 digits are ever put together.
  std::vector<std::size_t> prefix(n + 1, 0);
  for (std::size_t k = 0; k < n; ++k) prefix[k + 1] = prefix[k] + (groups[k].end - groups[k].start);

  // The window of each starting group does not depend on where the search stands.
  std::vector<std::optional<Window>> window_at(n);
  std::string digits;
  for (std::size_t i = 0; i < n; ++i) {
    // The largest j whose window holds at most 19 digits, then downwards while it holds 13.
    std::size_t j =
        static_cast<std::size_t>(std::upper_bound(prefix.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                                  prefix.end(), prefix[i] + MOST_CARD_DIGITS) -
                                 prefix.begin()) -
        1;
    for (; j > i && prefix[j] - prefix[i] >= FEWEST_CARD_DIGITS; --j) {
      digits.clear();
      for (std::size_t k = i; k < j; ++k)
        digits += text.substr(groups[k].start, groups[k].end - groups[k].start);
      if (passes_luhn(digits)) {
        window_at[i] = Window{i, j, prefix[j] - prefix[i]};
        break;
      }
    }
  }

  // best_from[i]: the window with the most digits starting at group i or later, the first of
  // equals, so that each card costs one look rather than a walk over the groups left.
  std::vector<std::optional<std::size_t>> best_from(n + 1);
  for (std::size_t i = n; i-- > 0;) {
    const auto& later = best_from[i + 1];
    const bool here = window_at[i] && (!later || window_at[i]->digits >= window_at[*later]->digits);
    best_from[i] = here ? std::optional<std::size_t>(i) : later;
  }
  std::vector<Range> cards;
  for (std::size_t cur = 0; cur < n;) {
    if (!best_from[cur]) break;
    const Window& best = *window_at[*best_from[cur]];
    cards.push_back({groups[best.i].start, groups[best.j - 1].end});
    cur = best.j;
  }
  return cards;
}

Searched find_cards(Run& run) {
  BASE_TAKE(found, every_match(DIGIT_GROUPS(), run.text));
  std::vector<Range> groups;
  for (const auto& m : found) {
    groups.clear();
    std::size_t digits = 0;
    for (std::size_t at = m.start(); at < m.end();) {
      std::size_t end = at;
      while (end < m.end() && base::ascii::is_digit(run.text[end])) ++end;
      groups.push_back({at, end});
      digits += end - at;
      at = end + 1;  // one space or hyphen between groups
    }
    if (digits >= FEWEST_CARD_DIGITS) run.record(m.start(), m.end(), FoundKind::Card);
    for (const Range& card : cards_within(run.text, groups)) run.offer(card.start, card.end, FoundKind::Card);
  }
  return {};
}

}  // namespace recorder_core::capture::pii
