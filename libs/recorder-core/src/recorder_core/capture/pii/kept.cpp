#include <algorithm>
#include <iterator>

#include "recorder_core/capture/pii/internal/detectors.hpp"

namespace recorder_core::capture::pii {

void Kept::offer(const Found& candidate) {
  const auto [start, end] = candidate.range;
  // Ordered by start, the ends of ranges that never overlap rise too: of those starting
  // before `end`, the ones reaching past `start` are the last few.
  const auto after = by_range_.lower_bound({end, 0});
  auto first = after;
  bool all_secrets = true;
  while (first != by_range_.begin() && std::prev(first)->first.second > start) {
    --first;
    all_secrets = all_secrets && slots_[first->second]->kind == FoundKind::Secret;
  }
  if (first == after) {
    by_range_.emplace_hint(after, std::pair{start, end}, slots_.size());
    slots_.emplace_back(candidate);
    return;
  }
  // An overlapping candidate of any other kind loses to the hit kept first; a secret joins the
  // secrets it overlaps into their union.
  if (candidate.kind != FoundKind::Secret || !all_secrets) return;
  const std::pair merged{std::min(start, first->first.first), std::max(end, std::prev(after)->first.second)};
  for (auto at = first; at != after; ++at) slots_[at->second].reset();
  by_range_.erase(first, after);
  by_range_.emplace(merged, slots_.size());
  slots_.emplace_back(Found{{merged.first, merged.second}, FoundKind::Secret});
}

std::vector<Found> Kept::list() const {
  std::vector<Found> out;
  out.reserve(by_range_.size());
  for (const auto& slot : slots_)
    if (slot) out.push_back(*slot);
  return out;
}

}  // namespace recorder_core::capture::pii
