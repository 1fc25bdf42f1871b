#include "recorder_core/session/recording/edit.hpp"

#include "base/log.hpp"
#include "recorder_core/session/recording/attempt.hpp"
#include "recorder_core/session/recording/persist.hpp"

namespace recorder_core::session::recording {

std::expected<std::reference_wrapper<draft::Draft>, draft::DraftError> admit(Recording& r) {
  if (r.upload.guideId || r.burning) return std::unexpected(draft::DraftError::uploaded);
  if (r.attempt) return std::unexpected(draft::DraftError::nothingToEdit);
  settle_recapture(r);
  if (!r.draft) return std::unexpected(draft::DraftError::nothingToEdit);
  return std::ref(*r.draft);
}

commands::Result finish(const shell::App& app, std::string_view command, Announce announce,
                        std::expected<Edited, base::tasks::Failure> done) {
  if (done && !*done) return std::unexpected(commands::refusal(done->error()));
  persist_soon(app);
  if (announce == Announce::state) tell_state(app);
  if (!done) {
    base::log::error("{} failed on the blocking pool: {}", command, done.error().message);
    return std::unexpected(commands::thrown_refusal());
  }
  return draft::to_json(**done);
}

}  // namespace recorder_core::session::recording
