#pragma once
// Keeping a captured step: the stage thread's last word on each gesture of a picture. The
// frame is finished, the control's reading awaited, the step worded and placed on its frame,
// the frame stored for the pages and the step handed to the session; or the gesture is
// dropped, counted with its reason, or ends the recording when its app stopped answering.
#include <chrono>

#include "recorder_core/capture/step/pipeline.hpp"

namespace recorder_core::capture::step {

// How long a pending reading of the control is waited for.
inline constexpr std::chrono::seconds kReadingWait{3};

// Stage thread only, one keeping at a time: steps reach the session in press order.
void keep(Keeping keeping);

}  // namespace recorder_core::capture::step
