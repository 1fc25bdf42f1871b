#pragma once
// A step's words: what was done, the generated title and description, and the app.
#include <optional>
#include <string>

#include "capture/outcome.hpp"

namespace recorder_core::capture::title {

enum class Action { click, type, key };

// The app a step happened in, as the system names it.
struct StepApp {
  std::optional<std::string> name;
  std::optional<std::string> bundle_id;
  std::optional<std::string> version;
  bool operator==(const StepApp&) const = default;
};

struct Wording {
  Action action = Action::click;
  std::string title;
  std::optional<std::string> description;
  StepApp app;
  std::optional<outcome::Outcome> opened;  // what the click opened, once noted
  bool operator==(const Wording&) const = default;
};

}  // namespace recorder_core::capture::title
