#pragma once
// What a click opened, noted by the click outcome watchers after the step was recorded.
#include <string_view>

namespace recorder_core::capture::outcome {

enum class Outcome { dialog, window, menu };

// The JSON string of the outcome.
constexpr std::string_view code(Outcome outcome) {
  switch (outcome) {
    case Outcome::dialog:
      return "dialog";
    case Outcome::window:
      return "window";
    case Outcome::menu:
      return "menu";
  }
  return "dialog";
}

}  // namespace recorder_core::capture::outcome
