#include <iterator>

#include "recorder_core/capture/pii/internal/detectors.hpp"

namespace recorder_core::capture::pii {

void Run::offer(std::size_t start, std::size_t end, FoundKind kind) {
  // Ordered by start, the ends of ranges that never overlap rise too: of those starting
  // before `end`, the last reaches furthest.
  auto after = kept_ranges.lower_bound({end, 0});
  const bool clear = after == kept_ranges.begin() || std::prev(after)->second <= start;
  if (clear) {
    tried.push_back({{start, end}, kind});
    kept.push_back({{start, end}, kind});
    kept_ranges.emplace(start, end);
    return;
  }
  // An overlapping candidate of any other kind loses to the hit kept first.
  if (kind != FoundKind::Secret) {
    tried.push_back({{start, end}, kind});
    return;
  }
  // A secret may join the secrets it overlaps into their union.
  add_hit(kept, tried, start, end, kind);
  kept_ranges.clear();
  for (const Found& k : kept) kept_ranges.emplace(k.range.start, k.range.end);
}

}  // namespace recorder_core::capture::pii
