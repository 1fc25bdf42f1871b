#pragma once
// Recovery at launch: the newest recording left on disk comes back as a stopped session with
// its draft, as it was last saved.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "recorder_core/session/draft.hpp"
#include "recorder_core/session/manifest/records.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/session/store/recording.hpp"
#include "shell/app.hpp"

namespace recorder_core::session::recording {

// A recording read back, with the click counters it carries.
struct ReopenedRecording {
  Recording recording;
  std::uint64_t dropped_clicks = 0;
  DropCounts dropped_by;
  std::uint64_t ignored_clicks = 0;
  std::uint64_t recorded_bytes = 0;
};

// The click and byte counters from a recording read back.
void set_counters(const ReopenedRecording& reopened);

// A manifest's steps back as a stopped session and its draft with the review edits, in the
// folder's frames; a step whose frame `has_frame` denies is left out and its seq removed.
struct Reviewed {
  state::Session session;
  std::vector<std::string> frames;  // the kept steps' frame names
  draft::Draft draft;
};
Reviewed reviewed(const std::filesystem::path& folder, const manifest::Manifest& manifest,
                  const std::function<bool(const std::string&)>& has_frame);

// The recording of a readable manifest in its reopened folder. Steps whose frame is missing
// are left out, their seqs removed; frame files no kept step needs are deleted.
ReopenedRecording reopen_readable(store::SessionStore store, const manifest::Manifest& manifest);

// Tidies the recordings root and reopens the newest recording left there, unless a session
// is under way; its coverings are settled in the background when it was filed into a guide.
void reopen_at_launch(shell::App& app);

// Tests only: waits for the background settling of the last recovery.
void wait_for_recovery_for_tests();

}  // namespace recorder_core::session::recording
