#pragma once
// The live steps of the one recording.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "recorder_core/capture/element.hpp"
#include "recorder_core/capture/geometry.hpp"
#include "recorder_core/capture/step/frame.hpp"
#include "recorder_core/capture/title.hpp"

namespace recorder_core::session::state {

// The press that made a step.
struct Press {
  bool right = false;  // the right button, else the left
  std::uint32_t count = 1;
  bool control = false;
  bool option = false;
  bool shift = false;
  bool command = false;
  bool operator==(const Press&) const = default;
};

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
  Press press;
  double click_x = 0;  // global screen points
  double click_y = 0;
  double marker_x = 0;  // frame pixels
  double marker_y = 0;
};

// A recorded step brought back from a manifest.
struct Reopened {
  std::uint64_t seq = 0;
  std::uint64_t captured_at_ms = 0;
  capture::title::Wording wording;
  std::optional<capture::element::ElementInfo> element;
  capture::geometry::Geometry geometry;
  capture::title::Input input = capture::title::Input::press;
  Press press;  // as stored, read as input only for a press
  double click_x = 0;
  double click_y = 0;
  double marker_x = 0;
  double marker_y = 0;
  bool accessibility_granted = false;
  std::filesystem::path frame_file;
  std::string frame_url;
  std::uint32_t pixel_width = 0;
  std::uint32_t pixel_height = 0;
  double scale = 0;  // as stored
  std::uint32_t inset_x = 0;
  std::uint32_t inset_y = 0;
  capture::element::Rect display;  // the screen area the frame shows, points
  std::optional<std::vector<capture::redact::Mark>> boxes;
};

}  // namespace recorder_core::session::state
