#pragma once
// A manifest step back as a session step with its review edits.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "recorder_core/session/extras.hpp"
#include "recorder_core/session/manifest/records.hpp"
#include "recorder_core/session/state.hpp"

namespace recorder_core::session::manifest {

// The review edits of one step.
struct Edits {
  std::vector<extras::Note> notes;
  std::vector<extras::TextStep> after;
  std::vector<extras::Annotation> annotations;
  std::optional<std::string> rename;
  std::optional<std::string> bubble;
  bool operator==(const Edits&) const = default;
};

// A manifest step as a session step with its edits, in the language in use.
std::pair<state::Reopened, Edits> reopen(const Step& step, const std::vector<Display>& displays,
                                         const std::filesystem::path& folder, std::string frame_url);

}  // namespace recorder_core::session::manifest
