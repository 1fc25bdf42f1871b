#pragma once
// The three-way merge of a guide changed both here and on the library server since the two last
// agreed. Steps are matched by the "stepUid" of their metadata; a field only one side changed
// takes that side's value, one both changed apart is a conflict, and any conflict makes the
// whole merge one. Frames compare as pictures, so two encodings of one screenshot agree. Pure:
// no file, no request, no state.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "pqz/doc.hpp"
#include "pqz/read.hpp"

namespace travoline_orlumo::merge {

// Two sides that cannot be reconciled; it carries nothing.
struct Conflict {
  bool operator==(const Conflict&) const = default;
};
template <class T>
using Merged = std::expected<T, Conflict>;

// One side: the guide and, for each of its steps in order, its frame's WebP bytes or none.
struct Version {
  pqz::doc::Guide guide;
  std::vector<std::optional<std::string>> frames;
};

// Ours when both agree or only ours changed it, theirs when only theirs did, else a conflict.
template <class T>
Merged<T> three_way(const T& base, const T& ours, const T& theirs) {
  if (ours == theirs) return ours;
  if (theirs == base) return ours;
  if (ours == base) return theirs;
  return std::unexpected(Conflict{});
}

// The same where the base may be missing: without one the two sides must agree.
template <class T>
Merged<T> three_way_from(const T* base, const T& ours, const T& theirs) {
  if (base) return three_way(*base, ours, theirs);
  if (ours == theirs) return ours;
  return std::unexpected(Conflict{});
}

using Metadata = std::optional<nlohmann::json>;
// Key by key; "captureAgent" always follows ours and never conflicts.
Merged<Metadata> merged_metadata(const Metadata& base, const Metadata& ours, const Metadata& theirs);

// Step id to index; none when a step has no string "stepUid" or repeats an earlier one.
std::optional<std::map<std::string, std::size_t>> tagged(const std::vector<pqz::doc::Step>& steps);
// The "stepUid"s in step order, steps without one skipped.
std::vector<std::string> order_of(const std::vector<pqz::doc::Step>& steps);

// What a step says: the step at position 0, without media and without "captureAgent", with the
// annotations of its media beside it.
struct Said {
  pqz::doc::Step step;
  std::optional<std::vector<pqz::doc::Annotation>> annotations;
  bool operator==(const Said& other) const;
};
Said said(const pqz::doc::Step& step);
bool says_the_same(const pqz::doc::Step& a, const pqz::doc::Step& b);

// The merged order of the kept step ids; a conflict when the sides reordered differently.
Merged<std::vector<std::string>> merged_order(const std::vector<pqz::doc::Step>& base,
                                              const std::vector<pqz::doc::Step>& ours,
                                              const std::vector<pqz::doc::Step>& theirs,
                                              const std::set<std::string, std::less<>>& kept);

// Whether two WebP frames show the same picture: same size and alpha, and no 16 × 16 tile whose
// mean red, green and blue difference reaches 25. Undecodable or animated bytes: none.
std::optional<bool> same_picture(std::string_view a, std::string_view b);

Merged<Version> merge(const pqz::doc::Guide& base, Version ours, Version theirs);

// The frames of a guide read from an archive: for each step, the bytes of its media's entry.
std::vector<std::optional<std::string>> frames_of(const pqz::doc::Guide& guide, const pqz::read::Package& package);

}  // namespace travoline_orlumo::merge
