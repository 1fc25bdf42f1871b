#include "recorder_core/session/recording/attempt.hpp"

#include <utility>

#include "base/log.hpp"
#include "recorder_core/capture/step.hpp"
#include "recorder_core/session/store/recording.hpp"

namespace recorder_core::session::recording {

void settle_recapture(Recording& r) {
  if (!r.kept_step) return;
  draft::DraftStep kept = std::move(*r.kept_step);
  r.kept_step.reset();
  if (!r.draft) return;
  if (auto removed = store::remove_frame(r.draft->folder, kept.frame_file); !removed) {
    base::log::warning("the replaced step's screenshot was not deleted: {}", removed.error().message());
    return;
  }
  capture::step::forget_frame(kept.frame.url);
  r.draft->removed.push_back(kept.seq);
}

}  // namespace recorder_core::session::recording
