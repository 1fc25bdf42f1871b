#pragma once
// Every change of a recording ends up in its manifest: written at once, or asked of the
// persister, which gathers the requests of a quarter second into one write; the last writes
// at exit and before a relaunch; and showing the recording's folder.
#include <chrono>
#include <cstdint>
#include <optional>

#include "base/clock.hpp"
#include "base/seam.hpp"
#include "recorder_core/session/manifest/records.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/session/store/recording.hpp"
#include "shell/app.hpp"

namespace recorder_core::session::recording {

// How long the persister gathers requests before it writes.
inline constexpr base::clock::Duration kGatherRequests = std::chrono::milliseconds(250);

// The session's clock: the persister, the exit, a count-in and the readiness probe wait on it,
// and the session's times are read from it; tests put in a virtual one.
base::Seam<base::clock::Clock>& clock_seam();
// Its wall time in milliseconds since the Unix epoch; 0 before it.
std::uint64_t wall_now();

// The manifest of the recording as it stands; none while the session is idle.
std::optional<manifest::Manifest> manifest_of(const Recording& recording);
// Writes the manifest now: true when written, false when there was nothing to write (a
// damaged recording, no store, nothing that turns into bytes, a store let go).
store::WrittenOrNot persist(Recording& recording);

// The persister: one thread, started by the first request, that waits on a channel of one
// message; requests while one waits are dropped, as the write they ask for is coming.
class Persister {
 public:
  // Asks for a write without waiting.
  void ask(const shell::App& app) const;
};
inline constexpr Persister PERSISTER{};

// Asks the persister for a write; never blocks.
void persist_soon(const shell::App& app);

// The exit's clean-up: capture switched off, a pending recapture settled and the last changes
// written, waiting for a busy recording at most store::kExitWriteWait.
void on_exit();
// Before the application starts itself again: the last changes written and the folder's lock
// let go for the next process, which reopens the folder.
void let_go_for_relaunch();
// Shows the recording's folder in the file manager; false when there is none to show or the
// main thread cannot be reached.
bool reveal_now(const shell::App& app);

// Tests only: ends the persister's thread; the next request starts another.
void stop_persister_for_tests();

}  // namespace recorder_core::session::recording
