#pragma once
// Stand-in until the recording session lands: nothing is recorded, so nothing to reopen or
// to clean up at exit.
#include "shell/app.hpp"

namespace recorder_core::session::recording {

inline void reopen_at_launch(shell::App& app) { (void)app; }
inline void on_exit() {}
inline void let_go_of_unchanged_copy() {}

}  // namespace recorder_core::session::recording
