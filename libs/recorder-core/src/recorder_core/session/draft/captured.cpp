// Placing an attempt's step, settling coverings back into base frames, and what a step shows.
#include <algorithm>
#include <iterator>
#include <utility>

#include "recorder_core/capture/redact.hpp"
#include "recorder_core/session/draft.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/session/store/layout.hpp"

namespace recorder_core::session::draft {

const std::string& DraftStep::shown_title() const { return nameOverride ? *nameOverride : wording.title; }

std::optional<std::string> DraftStep::bubble() const {
  if (descriptionOverride) {
    if (descriptionOverride->empty()) return std::nullopt;
    return descriptionOverride;
  }
  return wording.description;
}

bool Draft::add_captured(recording::AttemptKind kind, std::uint64_t anchor_seq, std::uint64_t at,
                         bool replaces_text, std::uint64_t number, state::SessionStep step) {
  std::size_t position = 0;
  if (kind == recording::AttemptKind::After) {
    auto anchor =
        std::find_if(steps.begin(), steps.end(), [&](const DraftStep& s) { return s.seq == anchor_seq; });
    if (anchor == steps.end()) return false;
    position = static_cast<std::size_t>(anchor - steps.begin()) + 1;
  }
  DraftStep fresh = DraftStep::of(std::move(step));
  if (position == 0) {
    // Nothing moves at the start, so no text step is there to be replaced.
    if (replaces_text) return false;
  } else {
    std::vector<extras::TextStep>& anchors = steps[position - 1].after;
    const std::size_t kept = at < anchors.size() ? static_cast<std::size_t>(at) : anchors.size();
    std::optional<extras::TextStep> replaced;
    if (replaces_text) {
      auto found = std::find_if(anchors.begin() + static_cast<std::ptrdiff_t>(kept), anchors.end(),
                                [&](const extras::TextStep& t) { return t.seq == number; });
      if (found == anchors.end()) return false;
      replaced = std::move(*found);
      anchors.erase(found);
    }
    const auto first_moved = anchors.begin() + static_cast<std::ptrdiff_t>(kept);
    fresh.after.assign(std::make_move_iterator(first_moved), std::make_move_iterator(anchors.end()));
    anchors.erase(first_moved, anchors.end());
    if (replaced) {
      fresh.nameOverride = std::move(replaced->title);
      // Empty rather than none: the step is to show the text step's words, not generated ones.
      fresh.descriptionOverride = replaced->description.value_or("");
      fresh.notes = std::move(replaced->notes);
      removed.push_back(replaced->seq);
    }
  }
  steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(position), std::move(fresh));
  renumber();
  return true;
}

std::optional<DraftStep> Draft::recapture(std::uint64_t seq, state::SessionStep step) {
  auto found = std::find_if(steps.begin(), steps.end(), [&](const DraftStep& s) { return s.seq == seq; });
  if (found == steps.end()) return std::nullopt;
  DraftStep fresh = DraftStep::of(std::move(step));
  fresh.notes = found->notes;
  fresh.after = found->after;
  fresh.descriptionOverride = found->descriptionOverride;
  fresh.nameOverride = found->nameOverride;
  if (!fresh.nameOverride && fresh.wording.title != found->wording.title) fresh.nameOverride = found->wording.title;
  DraftStep old = std::exchange(*found, std::move(fresh));
  renumber();
  return old;
}

std::vector<std::filesystem::path> Draft::settle(const std::vector<std::filesystem::path>& coverings) {
  std::vector<std::filesystem::path> bases;
  for (DraftStep& step : steps) {
    const bool shows_one =
        std::any_of(coverings.begin(), coverings.end(),
                    [&](const std::filesystem::path& p) { return store::same_path(step.frame_file, p); });
    if (!shows_one) continue;
    std::optional<std::filesystem::path> base = store::base_of(step.frame_file);
    if (!base) continue;
    step.frame_file = *base;
    step.frame = capture::redact::settled(step.frame);
    bases.push_back(std::move(*base));
  }
  return bases;
}

}  // namespace recorder_core::session::draft
