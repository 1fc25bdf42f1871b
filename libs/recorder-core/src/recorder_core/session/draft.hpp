#pragma once
// The draft of a stopped recording: recorded steps with what the user changed in review.
#include <optional>
#include <string>
#include <vector>

#include "recorder_core/session/extras.hpp"
#include "recorder_core/session/state.hpp"

namespace recorder_core::session::draft {

struct DraftStep : state::SessionStep {
  std::optional<std::string> nameOverride;
  std::optional<std::string> descriptionOverride;  // empty: the step shows no description
  std::vector<extras::Note> notes;
  std::vector<extras::TextStep> after;
  std::vector<extras::Annotation> annotations;

  // Whether the shown frame is the one the step's boxes claim: a covering when a box was
  // drawn by hand, the recorded frame otherwise.
  bool shows_its_record() const;
};

}  // namespace recorder_core::session::draft
