#pragma once
// A captured step's frame as the pipeline hands it on.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recorder_core/capture/element.hpp"
#include "recorder_core/capture/redact.hpp"
#include "recorder_core/schemes.hpp"

namespace recorder_core::capture::step {

struct FrameRef {
  std::string url;  // "qxframe://localhost/" and the frame id
  std::uint32_t pixel_width = 0;
  std::uint32_t pixel_height = 0;
  double scale = 1;
  std::uint32_t inset_x = 0;  // where the captured picture starts inside the frame, pixels
  std::uint32_t inset_y = 0;
  // None: redaction gave no result for the frame; empty: it found nothing.
  std::optional<std::vector<redact::Mark>> boxes;
  element::Rect area;  // the screen area the frame shows, points
  bool operator==(const FrameRef&) const = default;
};

// The address the pages load a frame from.
inline std::string frame_url(std::string_view id) {
  std::string url(schemes::kFrame);
  url += "://localhost/";
  url += id;
  return url;
}

}  // namespace recorder_core::capture::step
