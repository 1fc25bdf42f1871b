// The extras of review: annotations, notes and text steps, and the seq a new text step takes.
#include <algorithm>
#include <utility>

#include "recorder_core/session/draft.hpp"

namespace recorder_core::session::draft {

namespace {

constexpr std::size_t kMostTextSteps = 20;

// The text step `seq`: its step's list and its place there; the first in guide order.
struct Found {
  std::vector<extras::TextStep>* list = nullptr;
  std::vector<extras::TextStep>::iterator at;
};
std::optional<Found> find_text_step(std::vector<DraftStep>& steps, std::uint64_t seq) {
  for (DraftStep& step : steps) {
    auto at = std::find_if(step.after.begin(), step.after.end(),
                           [&](const extras::TextStep& t) { return t.seq == seq; });
    if (at != step.after.end()) return Found{&step.after, at};
  }
  return std::nullopt;
}

}  // namespace

DraftError refusal_of(extras::ExtrasError error) {
  switch (error) {
    case extras::ExtrasError::TooMany:
      return DraftError::tooMany;
    case extras::ExtrasError::LinkNotAllowed:
      return DraftError::linkNotAllowed;
    case extras::ExtrasError::NoTitle:
      return DraftError::noTitle;
  }
  return DraftError::tooMany;
}

Edit Draft::set_annotations(std::uint64_t index, const std::vector<extras::Annotation>& annotations) {
  auto cleaned = extras::cleaned_annotations(annotations);
  if (!cleaned) return std::unexpected(refusal_of(cleaned.error()));
  if (index >= steps.size()) return std::unexpected(DraftError::noSuchStep);
  steps[index].annotations = std::move(*cleaned);
  return {};
}

Edit Draft::set_notes(std::uint64_t index, const std::vector<extras::Note>& notes) {
  auto cleaned = extras::cleaned_notes(notes);  // more than kMaxNotes refused here
  if (!cleaned) return std::unexpected(refusal_of(cleaned.error()));
  if (index >= steps.size()) return std::unexpected(DraftError::noSuchStep);
  steps[index].notes = std::move(*cleaned);
  return {};
}

Edit Draft::add_text_step(std::uint64_t index, std::uint64_t at, std::uint64_t seq,
                          const extras::TextEdit& edit) {
  auto text = extras::text_step(seq, edit);
  if (!text) return std::unexpected(refusal_of(text.error()));
  if (index >= steps.size()) return std::unexpected(DraftError::noSuchStep);
  std::vector<extras::TextStep>& after = steps[index].after;
  if (after.size() >= kMostTextSteps) return std::unexpected(DraftError::tooMany);
  const std::size_t place = at < after.size() ? static_cast<std::size_t>(at) : after.size();
  after.insert(after.begin() + static_cast<std::ptrdiff_t>(place), std::move(*text));
  return {};
}

Edit Draft::edit_text_step(std::uint64_t seq, const extras::TextEdit& edit) {
  auto text = extras::text_step(seq, edit);
  if (!text) return std::unexpected(refusal_of(text.error()));
  std::optional<Found> found = find_text_step(steps, seq);
  if (!found) return std::unexpected(DraftError::noSuchStep);
  text->uid = std::move(found->at->uid);
  *found->at = std::move(*text);
  return {};
}

Edit Draft::remove_text_step(std::uint64_t seq) {
  std::optional<Found> found = find_text_step(steps, seq);
  if (!found) return std::unexpected(DraftError::noSuchStep);
  found->list->erase(found->at);
  removed.push_back(seq);
  return {};
}

std::optional<std::uint64_t> Draft::next_seq(std::optional<std::uint64_t> next) const {
  std::vector<std::uint64_t> used = removed;
  for (const DraftStep& step : steps) {
    used.push_back(step.seq);
    for (const extras::TextStep& text : step.after) used.push_back(text.seq);
  }
  std::optional<std::uint64_t> after_all = state::next_free_seq(used);
  if (!after_all || !next) return std::nullopt;
  return std::max(*after_all, *next);
}

}  // namespace recorder_core::session::draft
