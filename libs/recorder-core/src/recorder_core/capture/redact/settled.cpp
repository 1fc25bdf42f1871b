#include "recorder_core/capture/redact.hpp"
#include "recorder_core/capture/step/frame.hpp"

namespace recorder_core::capture::redact {

step::FrameRef settled(const step::FrameRef& frame) {
  step::FrameRef out = frame;
  if (out.boxes)
    for (Mark& mark : *out.boxes)
      if (mark.kind == MarkKind::byHand) mark.kind = MarkKind::settled;
  return out;
}

}  // namespace recorder_core::capture::redact
