#pragma once
// Stand-in until the screen outline lands.
#include "shell/app.hpp"

namespace recorder_core::outline {

inline void load(shell::App& app) { (void)app; }

}  // namespace recorder_core::outline
