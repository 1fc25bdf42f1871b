#include "capture/unblurred.hpp"

#include <algorithm>

namespace recorder_core::capture::unblurred {

namespace {

class PiiDetectors final : public Detector {
 public:
  pii::Finding<std::vector<pii::Found>> find(std::string_view text) const override { return pii::find(text); }
  pii::Finding<std::vector<pii::Found>> tried(std::string_view text) const override {
    return pii::tried(text);
  }
};

int position_of(redact::MarkKind kind) {
  for (std::size_t i = 0; i < SWITCHED.size(); ++i) {
    if (SWITCHED[i] == kind) return static_cast<int>(i);
  }
  return -1;
}

bool left(const Unblurred& set, const pii::Found& hit) { return set.leaves(redact::mark_kind_of(hit.kind)); }

bool contains(const pii::Range& outer, const pii::Range& inner) {
  return outer.start <= inner.start && inner.end <= outer.end;
}

}  // namespace

const Detector& detectors() {
  static const PiiDetectors the_detectors;
  return the_detectors;
}

Unblurred Unblurred::with(redact::MarkKind kind, bool blurred) const {
  const int i = position_of(kind);
  if (i < 0) return *this;
  const auto bit = static_cast<std::uint16_t>(1u << i);
  return Unblurred{static_cast<std::uint16_t>(blurred ? bits & ~bit : bits | bit)};
}

bool Unblurred::leaves(redact::MarkKind kind) const {
  const int i = position_of(kind);
  return i >= 0 && (bits & (1u << i)) != 0;
}

bool Unblurred::leaves_found(const pii::Found& hit, const std::vector<pii::Found>& tried) const {
  if (!left(*this, hit)) return false;
  const pii::Range& f = hit.range;
  for (const pii::Found& g : tried) {
    if (left(*this, g)) continue;
    if (g.range.start >= f.end || g.range.end <= f.start) continue;
    if (contains(f, g.range)) continue;
    // A blurred candidate straddles an edge: it may stay only inside another unblurred hit.
    const bool covered = std::any_of(tried.begin(), tried.end(), [&](const pii::Found& h) {
      return left(*this, h) && contains(h.range, g.range);
    });
    if (!covered) return false;
  }
  return true;
}

bool Unblurred::blurs_any_of(std::string_view text, const Detector& detector) const {
  auto hits = detector.find(text);
  // The detectors fail closed: a text they could not search is treated as holding something.
  if (!hits) return true;
  const bool only_towns = std::all_of(hits->begin(), hits->end(),
                                      [](const pii::Found& h) { return h.kind == pii::FoundKind::Town; });
  if (only_towns) return false;
  if (bits == 0) return true;
  if (!std::all_of(hits->begin(), hits->end(), [&](const pii::Found& h) { return left(*this, h); }))
    return true;
  auto tried = detector.tried(text);
  if (!tried) return true;
  return std::any_of(hits->begin(), hits->end(),
                     [&](const pii::Found& h) { return !leaves_found(h, *tried); });
}

}  // namespace recorder_core::capture::unblurred
