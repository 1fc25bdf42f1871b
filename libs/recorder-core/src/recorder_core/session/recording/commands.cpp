#include "recorder_core/session/recording/commands.hpp"

#include "base/json_fields.hpp"
#include "base/log.hpp"
#include "base/tasks.hpp"
#include "recorder_core/session/recording.hpp"

namespace recorder_core::session::recording {

namespace {

using commands::Call;
using commands::Result;

// The answer from the blocking pool, or worked out here when that task fails.
template <class F>
auto on_blocking_pool(const char* command, F work) {
  auto done = base::tasks::runtime()->run_blocking(work);
  if (done) return std::move(*done);
  base::log::warning("{} failed on the blocking pool: {}", command, done.error().message);
  return work();
}

}  // namespace

void register_commands(commands::Bodies& b) {
  b.add("session_state", [](Call&) -> Result {
    return base::json::to_ordered(on_blocking_pool("session_state", [] { return current(); }));
  });
  b.add("session_steps", [](Call&) -> Result {
    return draft::to_json(on_blocking_pool("session_steps", [] { return steps_now(*RECORDING.lock()); }));
  });
}

}  // namespace recorder_core::session::recording
