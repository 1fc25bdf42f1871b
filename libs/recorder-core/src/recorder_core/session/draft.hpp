#pragma once
// The draft of a stopped recording: recorded steps with what the user changed in review, the
// steps that left it, its page form and the refusals of its edits.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/names.hpp"
#include "recorder_core/session/extras.hpp"
#include "recorder_core/session/state.hpp"

namespace recorder_core::session::draft {

struct DraftStep : state::SessionStep {
  std::optional<std::string> nameOverride;
  std::optional<std::string> descriptionOverride;  // empty: the step shows no description
  std::vector<extras::Note> notes;
  std::vector<extras::TextStep> after;
  std::vector<extras::Annotation> annotations;

  // A recorded step as it enters the draft: nothing changed in review yet.
  static DraftStep of(state::SessionStep step);

  // Whether the shown frame is the one the step's boxes claim: a covering when a box was
  // drawn by hand, the recorded frame otherwise.
  bool shows_its_record() const;
};

// The page form, every key always written: the recorded step's keys, then "nameOverride" and
// "descriptionOverride" (null when absent), "notes", "after", "annotations".
base::json::Ordered to_json(const DraftStep& step);
base::json::Ordered to_json(const std::vector<DraftStep>& steps);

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

}  // namespace recorder_core::session::draft

template <>
inline constexpr bool base::log::sensitive<recorder_core::session::draft::DraftStep> = true;
