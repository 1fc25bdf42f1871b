#pragma once
// Stand-in until the screen outline lands.
#include <cstdint>
#include <vector>

#include "shell/app.hpp"

namespace recorder_core::outline {

inline void load(shell::App& app) { (void)app; }

// The outline's window numbers; a display shot leaves them out. No outline shows yet.
inline std::vector<std::uint32_t> windows() { return {}; }

}  // namespace recorder_core::outline
