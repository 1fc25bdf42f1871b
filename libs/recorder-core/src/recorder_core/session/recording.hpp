#pragma once
// The recording session: why a recording ended, the clicks it dropped, and its phase. The rest
// is a stand-in until the recording session lands: nothing is recorded, so nothing to reopen or
// to clean up at exit.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

#include "shell/app.hpp"

namespace recorder_core::session::recording {

// Why a limit or an event ended a recording.
enum class EndReason {
  stepCeiling,
  sizeCeiling,
  diskFull,
  captureLost,
  fellBehind,
  appNotResponding,
  saveFailed,
  screenshotsFailing,
  captureNotAllowed,
  windowClosed,
  appQuit,
  displayDisconnected,
  recaptured,
  interrupted,
  other,
};

std::string_view code(EndReason reason);
// The reason of a name; none for a name outside the list.
std::optional<EndReason> end_reason_named(std::string_view name);

// The dropped clicks of a recording by reason.
struct DropCounts {
  std::uint64_t behind = 0;
  std::uint64_t noScreenshot = 0;
  std::uint64_t notRedacted = 0;
  std::uint64_t redactionBehind = 0;
  std::uint64_t notSaved = 0;
  std::uint64_t afterStop = 0;
  std::uint64_t notAllowed = 0;
  std::uint64_t asAdministrator = 0;
  bool operator==(const DropCounts&) const = default;
};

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
