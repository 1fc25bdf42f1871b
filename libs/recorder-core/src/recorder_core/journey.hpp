#pragma once
// Stand-in until guided runs land: no run is ever under way, ending one is only logged, and
// there are no run screenshots to serve yet.
#include <atomic>

#include "base/log.hpp"
#include "recorder_core/session/recording.hpp"
#include "shell/app.hpp"

namespace recorder_core::journey {

// A guided run is under way; read without a lock.
inline std::atomic<bool> UNDER_WAY{false};
// What a start hears while a run is under way.
inline constexpr session::recording::KeptWord RUN_IN_THE_WAY{"capture.runInTheWay"};

// Ends the current guided run and hides its card and spotlight.
inline void hide(const shell::App& app) {
  (void)app;
  base::log::debug("journey::hide");
}

inline shell::Response serve_shot(shell::App& app, const shell::Request& request) {
  (void)app, (void)request;
  return shell::Response{404, {}, {}};
}

}  // namespace recorder_core::journey
