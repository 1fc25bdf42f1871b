#pragma once
// The live steps of the one recording.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "capture/element.hpp"
#include "capture/geometry.hpp"
#include "capture/step.hpp"
#include "capture/title.hpp"

namespace recorder_core::session::state {

// One recorded step.
struct SessionStep {
  std::uint64_t index = 0;  // position in the session
  std::uint64_t seq = 0;    // unique within the recording; names the frame file
  std::optional<capture::element::ElementInfo> element;
  capture::step::FrameRef frame;
  capture::geometry::Geometry geometry;
  std::uint64_t captured_at_ms = 0;
  bool accessibility_granted = false;
  capture::title::Wording wording;
  std::filesystem::path frame_file;  // in the recording folder
};

}  // namespace recorder_core::session::state
