#pragma once
// Building the manifest from what the session knows of a recording.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "recorder_core/session/draft.hpp"
#include "recorder_core/session/manifest/records.hpp"
#include "recorder_core/session/manifest/step_record.hpp"
#include "recorder_core/session/recording/ends.hpp"
#include "recorder_core/upload/environment.hpp"

namespace recorder_core::session::manifest {

// What the session knows of a recording when it writes the manifest.
struct Facts {
  std::string appVersion;
  std::uint64_t startedAt = 0;
  std::optional<std::uint64_t> endedAt;
  std::optional<End> end;
  std::vector<draft::DraftStep> steps;
  std::vector<std::uint64_t> removed;  // seqs removed while recording
  std::uint64_t dropped = 0;
  recording::DropCounts droppedBy;
  std::uint64_t ignored = 0;
  std::optional<std::string> title;
  bool zoomEnabled = true;
  std::vector<std::string> unblurred;
  bool dataMasking = false;
  std::optional<Linked> linked;
  std::optional<upload::environment::System> system;
  Upload upload;
};

// The step record of a draft step at a display position.
Step step_of(const draft::DraftStep& step, std::uint64_t display);

// The version the steps need: 2 with a covering, 3 with a key step, else 1.
std::uint64_t version_of(const std::vector<Step>& steps);
// A display rectangle rounded to hundredths, non-finite numbers as 0.
Display display_entry(double x, double y, double width, double height, double scale);
double hundredths(double x);

}  // namespace recorder_core::session::manifest
