#pragma once
// Starting a recording: every check before anything shows, a new folder, the screen cleared,
// a count-in, and then recording with capture switched on; a start that fails after its
// count-in is undone.
#include <optional>

#include "recorder_core/session/manifest/records.hpp"
#include "recorder_core/session/recording.hpp"
#include "shell/app.hpp"

namespace recorder_core::session::recording {

// How much free space a new recording needs: 2^31 bytes.
inline constexpr std::uint64_t kLeastFreeToStart = 2'147'483'648;

// COUNTING_IN from the end of a start's checks until it decides; cleared on every way out, a
// throw included, or every later start would answer "started" and record nothing.
class CountingIn {
 public:
  CountingIn() { COUNTING_IN.store(true, std::memory_order_release); }
  ~CountingIn() { COUNTING_IN.store(false, std::memory_order_release); }
  CountingIn(const CountingIn&) = delete;
  CountingIn& operator=(const CountingIn&) = delete;
};

// Starts a recording: "started" (also when one is already recording or counting in),
// "notReady" with the readiness, or "refused" with words for the user.
StartOutcome start_now(const shell::App& app);
// After a start that failed past its count-in: sample values dropped, the overlay hidden, the
// tie handed back so that it stays armed, and the state told.
void the_start_came_to_nothing(const shell::App& app, std::optional<manifest::Linked> tie);
// Once the tap is in, holding the recording: the snapshot, the lock let go, then the focused
// app's accessibility, the typing hook and the target watcher, and the state told.
StartOutcome capture_started(const shell::App& app, RecordingLock::Held recording);
// Hides every window and panel that would be in the way of a recording.
void out_of_the_way(const shell::App& app);
// Why a one-step attempt cannot be armed (`armed` false) or started (true) now; always
// "refused", or none.
std::optional<StartOutcome> attempt_refused(const shell::App& app, const Recording& recording, bool armed);

}  // namespace recorder_core::session::recording
