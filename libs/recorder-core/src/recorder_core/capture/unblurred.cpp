#include "recorder_core/capture/unblurred.hpp"

#include <algorithm>
#include <cstdlib>

#include "base/expected.hpp"
#include "base/log.hpp"
#include "recorder_core/contract_files.hpp"

namespace recorder_core::capture::unblurred {

namespace {

class PiiDetectors final : public Detector {
 public:
  pii::Finding<std::vector<pii::Found>> find(std::string_view text) const override { return pii::find(text); }
  pii::Finding<std::vector<pii::Found>> tried(std::string_view text) const override {
    return pii::tried(text);
  }
};

const std::vector<redact::MarkKind>& switched() {
  static const std::vector<redact::MarkKind> kKinds = [] {
    const base::embed::File* file = contract_files::find("blur-switches.json");
    auto table = parse_table(file ? file->bytes : std::string_view{});
    if (!table) {
      base::log::error("the table of blur switches reads");
      std::abort();
    }
    return switched_from(*table);
  }();
  return kKinds;
}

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

const base::json::Fields<Switch>& json_fields(std::type_identity<Switch>) {
  static const base::json::Fields<Switch> kFields{
      "Switch", {base::json::field("kind", &Switch::kind, redact::kMarkKindField)}};
  return kFields;
}

const base::json::Fields<Table>& json_fields(std::type_identity<Table>) {
  static const base::json::Fields<Table> kFields{"Table", {base::json::field("switches", &Table::switches)}};
  return kFields;
}

base::json::Result<Table> parse_table(std::string_view text) { return base::json::decode<Table>(text); }

std::vector<redact::MarkKind> switched_from(const Table& table) {
  using redact::MarkKind;
  std::vector<MarkKind> kinds;
  for (const Switch& s : table.switches) {
    switch (s.kind) {
      case MarkKind::secret:
      case MarkKind::password:
      case MarkKind::byHand:
      case MarkKind::settled:
      case MarkKind::other:
        continue;
      default:
        break;
    }
    if (std::find(kinds.begin(), kinds.end(), s.kind) != kinds.end()) continue;
    if (kinds.size() == 16) break;
    kinds.push_back(s.kind);
  }
  return kinds;
}

std::span<const redact::MarkKind> Switched::list() const { return switched(); }

Unblurred Unblurred::of(const std::vector<redact::MarkKind>& kinds) {
  Unblurred set;
  for (redact::MarkKind kind : kinds) set = set.with(kind, false);
  return set;
}

std::vector<redact::MarkKind> Unblurred::kinds() const {
  std::vector<redact::MarkKind> out;
  for (std::size_t i = 0; i < SWITCHED.size(); ++i)
    if (bits & (1u << i)) out.push_back(SWITCHED[i]);
  return out;
}

std::vector<std::string> Unblurred::names() const {
  std::vector<std::string> out;
  for (redact::MarkKind kind : kinds()) out.emplace_back(redact::code(kind));
  return out;
}

base::json::Value Unblurred::to_json() const {
  base::json::Value array = base::json::Value::array();
  for (auto& name : names()) array.push_back(name);
  return array;
}

Unblurred read_or_none(const base::json::Value& v) {
  if (!v.is_array()) return {};
  std::vector<redact::MarkKind> kinds;
  for (const auto& element : v) {
    auto kind = redact::read_mark_kind(element);
    if (!kind) return {};
    kinds.push_back(*kind);
  }
  return Unblurred::of(kinds);
}

base::json::Result<Unblurred> read_or_none(std::string_view text) {
  BASE_TAKE(v, base::json::parse(text),
            [](base::json::ReadError e) { return base::json::Error{std::move(e.message)}; });
  return read_or_none(v);
}

const Detector& detectors() {
  static const PiiDetectors kDetectors;
  return kDetectors;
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

base::json::Result<KindsLeft> read_kinds_left(const base::json::Value& v) {
  return base::json::read<KindsLeft>(v);
}

}  // namespace recorder_core::capture::unblurred
