#pragma once
// The target watcher: while a recording runs, it checks every half second that the target in
// use is still there, and ends the recording when its window closed, its app quit or its
// display went away.
#include <functional>
#include <optional>

#include "base/clock.hpp"
#include "base/seam.hpp"
#include "recorder_core/capture/target.hpp"
#include "recorder_core/session/recording/ends.hpp"
#include "shell/app.hpp"

namespace recorder_core::capture::target::watch {

inline constexpr base::clock::Duration kEvery = std::chrono::milliseconds(500);

// What one check finds of the target.
struct Still {
  bool alive = true;
  bool exists = true;
  std::optional<bool> attached = true;  // none: the display lists cannot be read
  bool operator==(const Still&) const = default;
};
Still still_now(const Resolved& target);

// The clock the watchers sleep on; tests put in a virtual one.
base::Seam<base::clock::Clock>& clock_seam();

// Starts an unnamed watcher thread for the target in use; none for the whole screen.
void watch(const shell::App& app);

// What a check finds of the target (`still_now`).
using Look = std::function<Still(const Resolved&)>;
// Hands the end of the recording over; true when it took it (`session::recording::close_for`).
using Close = std::function<bool(const shell::App&, session::recording::EndReason, std::uint64_t generation)>;
// The watcher's loop for the target of generation G: ends when the recording leaves its phase,
// WATCHES moves past G, or `close` takes an end.
void watching(const shell::App& app, const Resolved& target, std::uint64_t generation,
              base::clock::Clock& clock, const Look& look, const Close& close);

}  // namespace recorder_core::capture::target::watch
