#pragma once
// The recording session: why a recording ended, the clicks it dropped, and its phase. The rest
// is a stand-in until the recording session lands: nothing is recorded, so nothing to reopen or
// to clean up at exit.
#include <atomic>
#include <cstdint>

#include "recorder_core/session/recording/ends.hpp"
#include "shell/app.hpp"

namespace recorder_core::session::recording {

// The session's phase: 0 idle, 1 recording, 2 stopped; and whether a count-in runs.
enum class Phase : std::uint8_t { idle = 0, recording = 1, stopped = 2 };
inline std::atomic<Phase> PHASE{Phase::idle};
inline std::atomic<bool> COUNTING_IN{false};

inline void reopen_at_launch(shell::App& app) { (void)app; }
inline void on_exit() {}
inline void let_go_of_unchanged_copy() {}
// Shows the session's folder in the file manager; false when there is no session.
inline bool reveal_session_folder(shell::App& app) { return (void)app, false; }

}  // namespace recorder_core::session::recording
