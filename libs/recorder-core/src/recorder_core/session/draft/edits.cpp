// The structural review edits: move, merge, remove, put back, rename, describe and zoom.
#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <utility>

#include "base/log.hpp"
#include "base/unicode.hpp"
#include "recorder_core/capture/element.hpp"
#include "recorder_core/capture/step.hpp"
#include "recorder_core/session/draft.hpp"
#include "recorder_core/session/store/recording.hpp"

namespace recorder_core::session::draft {

namespace {

constexpr std::size_t kNameWidth = 120;
constexpr std::size_t kDescriptionWidth = 2000;
constexpr std::array<std::string_view, 5> kClosingMarks = {"!", ".", ":", "?", "\u2026"};

// Deletes the frame files of a step leaving the draft and drops the kept copy of its frame.
Edit let_frame_go(const std::filesystem::path& folder, const DraftStep& step) {
  if (auto gone = store::remove_frame(folder, step.frame_file); !gone) {
    base::log::warning("a step's screenshot was not deleted: {}", gone.error().message());
    return std::unexpected(DraftError::frameNotDeleted);
  }
  capture::step::forget_frame(step.frame.url);
  return {};
}

}  // namespace

Edit Draft::move_step(std::uint64_t from, std::uint64_t to) {
  if (from >= steps.size() || to >= steps.size()) return std::unexpected(DraftError::noSuchStep);
  const auto first = steps.begin();
  const auto f = static_cast<std::ptrdiff_t>(from);
  const auto t = static_cast<std::ptrdiff_t>(to);
  if (f < t)
    std::rotate(first + f, first + f + 1, first + t + 1);
  else
    std::rotate(first + t, first + f, first + f + 1);
  renumber();
  return {};
}

Edit Draft::merge(std::uint64_t n) {
  // Written without n + 1, which wraps for the largest index.
  if (steps.empty() || n >= steps.size() - 1) return std::unexpected(DraftError::noSuchStep);
  const DraftStep& next = steps[n + 1];
  std::vector<std::string> collected;
  for (const std::optional<std::string>& gathered :
       {steps[n].bubble(), std::optional<std::string>(next.shown_title()), next.bubble()}) {
    if (!gathered) continue;
    std::string text(base::unicode::trim(*gathered));
    if (text.empty()) continue;
    if (std::none_of(kClosingMarks.begin(), kClosingMarks.end(),
                     [&](std::string_view mark) { return text.ends_with(mark); }))
      text += '.';
    if (std::find(collected.begin(), collected.end(), text) != collected.end()) continue;
    collected.push_back(std::move(text));
  }
  std::string merged;
  for (const std::string& text : collected) {
    if (!merged.empty()) merged += ' ';
    merged += text;
  }
  std::vector<extras::Note> notes = next.notes;
  if (auto gone = remove(n + 1); !gone) return gone;
  std::vector<extras::Note>& own = steps[n].notes;
  own.insert(own.end(), std::make_move_iterator(notes.begin()), std::make_move_iterator(notes.end()));
  if (own.size() > extras::kMaxNotes) own.resize(extras::kMaxNotes);
  return describe(n, merged);
}

Edit Draft::remove(std::uint64_t index) {
  if (index >= steps.size()) return std::unexpected(DraftError::noSuchStep);
  const auto at = steps.begin() + static_cast<std::ptrdiff_t>(index);
  if (auto gone = let_frame_go(folder, *at); !gone) return gone;
  DraftStep step = std::move(*at);
  steps.erase(at);
  removed.push_back(step.seq);
  if (index > 0) {
    std::vector<extras::TextStep>& before = steps[index - 1].after;
    before.insert(before.end(), std::make_move_iterator(step.after.begin()),
                  std::make_move_iterator(step.after.end()));
  } else {
    for (const extras::TextStep& text : step.after) removed.push_back(text.seq);
  }
  renumber();
  return {};
}

Edit Draft::put_back(std::uint64_t seq, DraftStep step) {
  auto found = std::find_if(steps.begin(), steps.end(), [&](const DraftStep& s) { return s.seq == seq; });
  if (found == steps.end()) return std::unexpected(DraftError::noSuchStep);
  if (auto gone = let_frame_go(folder, *found); !gone) return gone;
  *found = std::move(step);
  removed.push_back(seq);
  renumber();
  return {};
}

Edit Draft::rename(std::uint64_t index, std::string_view name) {
  if (index >= steps.size()) return std::unexpected(DraftError::noSuchStep);
  // Kept even when it equals the generated title: the user named the step.
  steps[index].nameOverride = capture::element::clean_to(name, kNameWidth);
  return {};
}

Edit Draft::describe(std::uint64_t index, std::string_view text) {
  if (index >= steps.size()) return std::unexpected(DraftError::noSuchStep);
  // White space collapsed, and a text over the width cut with an ellipsis.
  std::string result = capture::element::clean_to(text, kDescriptionWidth).value_or("");
  DraftStep& step = steps[index];
  const std::optional<std::string>& generated = step.wording.description;
  if (generated ? result == *generated : result.empty())
    step.descriptionOverride.reset();
  else
    step.descriptionOverride = std::move(result);
  return {};
}

Edit Draft::zoom(std::string_view url, const std::optional<capture::geometry::PctRect>& area) {
  auto found =
      std::find_if(steps.begin(), steps.end(), [&](const DraftStep& s) { return s.frame.url == url; });
  if (found == steps.end()) return std::unexpected(DraftError::noSuchStep);
  if (!area) {
    found->geometry.zoom = false;
    return {};
  }
  std::optional<capture::geometry::PctRect> region = capture::geometry::zoom_by_hand(*area);
  if (!region) return std::unexpected(DraftError::noSuchBox);
  found->geometry.zoomRegion = *region;
  found->geometry.zoom = true;
  return {};
}

}  // namespace recorder_core::session::draft
