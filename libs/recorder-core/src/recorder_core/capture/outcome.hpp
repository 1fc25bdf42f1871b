#pragma once
// What a click opened, noted by the click outcome watchers after the step was recorded.
#include <string_view>

#include "base/names.hpp"

namespace recorder_core::capture::outcome {

enum class Outcome { dialog, window, menu };

// The JSON string of each outcome.
constexpr auto names_of(Outcome) {
  return base::names<Outcome>(
      {{Outcome::dialog, "dialog"}, {Outcome::window, "window"}, {Outcome::menu, "menu"}});
}
constexpr std::string_view code(Outcome outcome) { return base::code_of(outcome); }

}  // namespace recorder_core::capture::outcome
