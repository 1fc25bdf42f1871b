#pragma once
// The watcher of the recording target: the generation of the target in use, and the thread
// that ends a recording when its window closes, its app quits or its display goes. Stand-in
// until the watcher lands: starting it is only logged.
#include <atomic>
#include <cstdint>

#include "base/log.hpp"
#include "shell/app.hpp"

namespace recorder_core::capture::target::watch {

// The generation of the target in use: each begin takes the next value.
inline std::atomic<std::uint64_t> WATCHES{0};

inline void watch(const shell::App& app) {
  (void)app;
  base::log::debug("capture::target::watch::watch {}", WATCHES.load());
}

}  // namespace recorder_core::capture::target::watch
