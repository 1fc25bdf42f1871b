#pragma once
// Start readiness: the two system checks, a live capture probe and three facts remembered for
// the run, turned into one answer.
#include <atomic>
#include <memory>
#include <optional>

#include "recorder_core/commands/dispatch.hpp"
#include "recorder_core/session/readiness/answer.hpp"
#include "recorder_core/session/recording.hpp"
#include "shell/app.hpp"

namespace recorder_core::session::readiness {

// Kept by the shell for the process lifetime; start-up makes it from the launch grant.
struct ReadinessLatch {
  explicit ReadinessLatch(bool screen_recording_missing) : missing_seen(screen_recording_missing) {}

  std::atomic<bool> missing_seen;           // Screen Recording was missing at some point in this run
  std::atomic<bool> regrant_seen{false};    // the last check answered "needsRegrant"
  std::atomic<bool> switch_on_seen{false};  // the System Settings card saw the switch on
};

// The latch start-up installed; stops the program when there is none.
ReadinessLatch& latch_of(const shell::App& app);

// Whether recording can start. May wait a second for the capture probe: call it off the main
// thread, holding no session lock.
CaptureReadiness current_readiness(ReadinessLatch& latch);

// "notReady" when not ready, "refused" with the target's words when what the user chose
// cannot be recorded now, nothing when recording may start.
std::optional<recording::StartOutcome> refused_for_readiness(const shell::App& app);

// "capture_readiness", and the "Grant" reader.
void register_commands(commands::Bodies& bodies);

}  // namespace recorder_core::session::readiness
