#pragma once
// The draft of a stopped recording: recorded steps with what the user changed in review, the
// steps that left it, its page form and the refusals of its edits.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/names.hpp"
#include "recorder_core/capture/geometry.hpp"
#include "recorder_core/session/extras.hpp"
#include "recorder_core/session/state.hpp"

namespace recorder_core::session::recording {
enum class AttemptKind : std::uint8_t;  // recording.hpp, which holds the draft
struct BoxEdit;                         // recording/coverings.hpp
}
namespace recorder_core::session::store {
class SessionStore;
}
namespace recorder_core::session::text_search {
struct ToSearch;  // text_search.hpp
}
namespace recorder_core::capture::redact {
struct Covered;  // redact/redacted.hpp
}

namespace recorder_core::session::draft {

enum class DraftError;
// An edit of the draft: done, or refused with the draft as it was.
using Edit = std::expected<void, DraftError>;

struct DraftStep : state::SessionStep {
  std::optional<std::string> nameOverride;
  std::optional<std::string> descriptionOverride;  // empty: the step shows no description
  std::vector<extras::Note> notes;
  std::vector<extras::TextStep> after;
  std::vector<extras::Annotation> annotations;

  // A recorded step as it enters the draft: nothing changed in review yet.
  static DraftStep of(state::SessionStep step);

  // The title the step shows: its own when given, even empty, else the generated one.
  const std::string& shown_title() const;
  // The description the step shows: its own unless empty (none), else the generated one.
  std::optional<std::string> bubble() const;

  // Whether the shown frame is the one the step's boxes claim: a covering when a box was
  // drawn by hand, the recorded frame otherwise.
  bool shows_its_record() const;
};

// The page form, every key always written: the recorded step's keys, then "nameOverride" and
// "descriptionOverride" (null when absent), "notes", "after", "annotations".
base::json::Ordered to_json(const DraftStep& step);
base::json::Ordered to_json(const std::vector<DraftStep>& steps);

// One covering planned under the session's lock and made without it.
struct Covering {
  std::filesystem::path folder;  // the draft's
  std::string url;               // the step is found again by it
  capture::step::FrameRef frame;  // the step's, as it was
  std::filesystem::path base;     // the step's base frame
  std::vector<capture::redact::Mark> hand_boxes;  // by hand, after the edit
  std::uint32_t first_number = 1;                 // the covering number to try first

  // The new frame reference under a new URL, with the base frame's picture covered by the
  // hand boxes (none when there is no box left); "frameNotCovered" when that cannot be made.
  std::expected<capture::redact::Covered, DraftError> fill() const;
};

// A hand-drawn area as a box of whole pixels of a frame of that size, edges rounded
// outward; none when a number is not finite or no whole pixel is covered.
std::optional<capture::redact::Mark> mark_of(const capture::geometry::PctRect& area, std::uint32_t width,
                                             std::uint32_t height);
// A frame holds at most this many boxes drawn by hand.
inline constexpr std::size_t kMostHandBoxes = 64;

struct Draft {
  std::filesystem::path folder;  // the recording's; every frame file of the draft lies in it
  std::vector<DraftStep> steps;  // in guide order, each index its position
  // Seqs of recorded steps (and of text steps that became one) that left the draft, in order.
  std::vector<std::uint64_t> removed;

  // The draft of a stopped recording: its steps as they were recorded, and the seqs it removed.
  static Draft of_stopped(std::filesystem::path folder, const std::vector<state::SessionStep>& steps,
                          const std::vector<std::uint64_t>& removed);
  // The same draft with `removed` replaced.
  Draft having_removed(std::vector<std::uint64_t> seqs) &&;
  // Sets every step's index to its position.
  void renumber();

  // Places a step recorded by a one-step attempt: after the step `anchor_seq` (taking the
  // anchor's text steps from `at` on, or the text step `number` instead when `replaces_text`)
  // for an `After` attempt, at the start for any other. False, and the draft untouched, when
  // the anchor or the text step is gone.
  bool add_captured(recording::AttemptKind kind, std::uint64_t anchor_seq, std::uint64_t at,
                    bool replaces_text, std::uint64_t number, state::SessionStep step);
  // Replaces the step `seq` with a step recorded again for it: the hand-made extras but its
  // annotations stay, and the name the user saw stays when the new words differ. The step
  // replaced, or none (the new step dropped) when no step has that seq.
  std::optional<DraftStep> recapture(std::uint64_t seq, state::SessionStep step);
  // Points the steps showing one of the coverings at their base frames, hand-drawn boxes
  // settled; the base paths of the steps changed, in step order. Touches no file.
  std::vector<std::filesystem::path> settle(const std::vector<std::filesystem::path>& coverings);

  // The plan of a box edit on the step showing `url`. Changes nothing.
  std::expected<Covering, DraftError> covering(std::string_view url, const recording::BoxEdit& edit) const;
  // Points the planned step at its covered frame, writing the covering first; the frame file
  // it showed before, none when that is the same file.
  std::expected<std::optional<std::filesystem::path>, DraftError> cover(const Covering& plan,
                                                                       capture::redact::Covered covered,
                                                                       store::SessionStore& store);

  // The steps whose base frame the text search reads, in order: each with a box list and a
  // frame file of a base frame's family.
  std::vector<text_search::ToSearch> to_search() const;

  // The structural edits. Those that take a step out delete its frame files first and stop
  // with "frameNotDeleted" when that fails.
  Edit move_step(std::uint64_t from, std::uint64_t to);
  // Folds step n + 1 into step n: texts joined into n's description, notes and text steps
  // appended.
  Edit merge(std::uint64_t n);
  Edit remove(std::uint64_t index);
  // The step `seq` gives its place back to `step`, which is consumed even when refused.
  Edit put_back(std::uint64_t seq, DraftStep step);
  Edit rename(std::uint64_t index, std::string_view name);
  Edit describe(std::uint64_t index, std::string_view text);
  // Zooms the step showing the frame `url` into the area, made valid; none turns zoom off and
  // keeps the region.
  Edit zoom(std::string_view url, const std::optional<capture::geometry::PctRect>& area);

  // The extras, cleaned before anything is looked up.
  Edit set_annotations(std::uint64_t index, const std::vector<extras::Annotation>& annotations);
  Edit set_notes(std::uint64_t index, const std::vector<extras::Note>& notes);
  Edit add_text_step(std::uint64_t index, std::uint64_t at, std::uint64_t seq, const extras::TextEdit& edit);
  Edit edit_text_step(std::uint64_t seq, const extras::TextEdit& edit);
  Edit remove_text_step(std::uint64_t seq);
  // The seq for a new text step: after every seq of the draft, its text steps and `removed`,
  // and not below the session's `next`; none when no seq is left.
  std::optional<std::uint64_t> next_seq(std::optional<std::uint64_t> next) const;
};

// Why an edit of the draft was refused; the page hears the code.
enum class DraftError {
  noSuchStep,
  frameNotDeleted,
  nothingToEdit,
  uploaded,
  noSuchBox,
  tooManyBoxes,
  frameNotCovered,
  noText,
  tooMany,
  linkNotAllowed,
  noTitle,
};
constexpr auto names_of(DraftError) {
  using E = DraftError;
  return base::names<E>({{E::noSuchStep, "noSuchStep"},
                         {E::frameNotDeleted, "frameNotDeleted"},
                         {E::nothingToEdit, "nothingToEdit"},
                         {E::uploaded, "uploaded"},
                         {E::noSuchBox, "noSuchBox"},
                         {E::tooManyBoxes, "tooManyBoxes"},
                         {E::frameNotCovered, "frameNotCovered"},
                         {E::noText, "noText"},
                         {E::tooMany, "tooMany"},
                         {E::linkNotAllowed, "linkNotAllowed"},
                         {E::noTitle, "noTitle"}});
}
inline std::string_view code(DraftError error) { return base::code_of(error); }
// A cleaning refusal as the draft's.
DraftError refusal_of(extras::ExtrasError error);

}  // namespace recorder_core::session::draft

template <>
inline constexpr bool base::log::sensitive<recorder_core::session::draft::DraftStep> = true;
