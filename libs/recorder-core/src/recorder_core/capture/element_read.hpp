#pragma once
// What the element reader answers for a point. Stand-in until accessibility reading lands:
// the reading holds the control when one was found, and nothing is ever found.
#include <cstdint>
#include <optional>

#include "recorder_core/capture/element.hpp"

namespace recorder_core::capture::element {

struct Read {
  std::optional<ElementInfo> element;
  std::optional<std::int32_t> pid;
};

namespace platform {
// The control under the point of the process.
inline Read element_at(std::optional<std::int32_t> pid, double x, double y) {
  (void)x, (void)y;
  return Read{std::nullopt, pid};
}
// The current frame of a read control; none until reading lands.
inline std::optional<Rect> place_of(const ElementInfo& info) { return info.bounds; }
}  // namespace platform

}  // namespace recorder_core::capture::element
