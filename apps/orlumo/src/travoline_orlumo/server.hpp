#pragma once
// Stand-ins until library-server pairing lands: nothing is paired, nothing is managed.
#include "shell/app.hpp"

namespace travoline_orlumo::server {

inline void start(shell::App& app) { (void)app; }
inline void join_managed(shell::App& app) { (void)app; }

}  // namespace travoline_orlumo::server
