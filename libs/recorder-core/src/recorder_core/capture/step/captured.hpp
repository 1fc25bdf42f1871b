#pragma once
// A finished capture as the pipeline hands it to the session.
#include <cstdint>
#include <optional>
#include <string>

#include "recorder_core/capture/element.hpp"
#include "recorder_core/capture/geometry.hpp"
#include "recorder_core/capture/step/frame.hpp"
#include "recorder_core/capture/tap.hpp"
#include "recorder_core/capture/title.hpp"
#include "recorder_core/session/state.hpp"

namespace recorder_core::capture::step {

struct CapturedStep {
  geometry::Geometry geometry;
  std::optional<element::ElementInfo> element;
  title::Wording wording;
  std::string id;  // the frame's, 32 lowercase hex digits
  FrameRef frame;
  tap::ClickPayload click;  // global screen points
  session::state::Press kind;
  double marker_x = 0;  // the click point in frame pixels
  double marker_y = 0;
  std::uint64_t captured_at_ms = 0;
  bool accessibility_granted = false;
};

}  // namespace recorder_core::capture::step

template <>
inline constexpr bool base::log::sensitive<recorder_core::capture::step::CapturedStep> = true;
