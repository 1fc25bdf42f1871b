#pragma once
// Stand-in until capture lands: no recording target to remember yet.
#include "shell/app.hpp"

namespace recorder_core::capture::target::remembered {

inline void load(shell::App& app) { (void)app; }

}  // namespace recorder_core::capture::target::remembered
