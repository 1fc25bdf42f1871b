#pragma once
// One accessibility element described: the record a step keeps, the facts its wording works
// from, and what the reader under a point needs besides.
#include <optional>
#include <string>

#include "recorder_core/capture/element.hpp"
#include "recorder_core/capture/element/answer.hpp"
#include "recorder_core/capture/title/subject.hpp"

namespace recorder_core::capture::element {

struct Found {
  ElementInfo info;
  title::Subject subject;
  std::optional<std::string> subrole;
  bool boxed = false;  // a plain static text outside any editable text
};

// None only when the element has no role. `focused`: the keyboard focus read for typing, whose
// value is never read.
std::optional<Found> describe_with(const Ax& element, bool focused, const GiveUp& give_up);

}  // namespace recorder_core::capture::element
