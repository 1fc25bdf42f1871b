#pragma once
// The session's page commands run their work on the blocking pool, each with its own answer
// for when that task fails.
#include <utility>

#include "base/log.hpp"
#include "base/tasks.hpp"

namespace recorder_core::session::recording {

// The answer from the blocking pool, or `fallback`'s when that task fails.
template <class F, class G>
auto on_blocking_pool(const char* command, F work, G fallback) {
  auto done = base::tasks::runtime()->run_blocking(work);
  if (done) return std::move(*done);
  base::log::warning("{} failed on the blocking pool: {}", command, done.error().message);
  return fallback();
}
// The same, worked out again here when the task fails.
template <class F>
auto on_blocking_pool(const char* command, F work) {
  return on_blocking_pool(command, work, work);
}

}  // namespace recorder_core::session::recording
