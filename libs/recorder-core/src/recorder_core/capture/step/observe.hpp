#pragma once
// Press observation on the event tap's thread. Stand-in until press observation lands: each
// gesture is only logged.
#include <cstdint>
#include <optional>

#include "base/log.hpp"
#include "recorder_core/capture/tap.hpp"
#include "recorder_core/capture/title/phrase.hpp"
#include "shell/app.hpp"

namespace recorder_core::capture::step {

inline void observe_click(const shell::App& app, const tap::Click& click, std::optional<std::int32_t> pid) {
  (void)app, (void)pid;
  base::log::debug("capture::step::observe_click {} {}", click.x, click.y);
}
inline void observe_release(const shell::App& app, double x, double y) {
  (void)app;
  base::log::debug("capture::step::observe_release {} {}", x, y);
}
inline void observe_chord(const shell::App& app, const title::Chord& chord, std::optional<std::int32_t> pid, double x,
                          double y) {
  (void)app, (void)pid, (void)x, (void)y;
  base::log::debug("capture::step::observe_chord {}", chord.key);
}

}  // namespace recorder_core::capture::step
