#pragma once
// Stand-in until the screen outline lands.
#include <cstdint>
#include <vector>

#include "base/log.hpp"
#include "recorder_core/capture/target.hpp"
#include "shell/app.hpp"

namespace recorder_core::outline {

inline void load(shell::App& app) { (void)app; }

// Draws the outline around the recording target until the next show or hide; only logged.
inline void show(const shell::App& app, const capture::target::Resolved& target) {
  (void)app, (void)target;
  base::log::debug("outline::show");
}

// The outline's window numbers; a display shot leaves them out. No outline shows yet.
inline std::vector<std::uint32_t> windows() { return {}; }

}  // namespace recorder_core::outline
