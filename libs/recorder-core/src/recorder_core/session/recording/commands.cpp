#include "recorder_core/session/recording/commands.hpp"

#include <mutex>
#include <optional>

#include "base/json_fields.hpp"
#include "base/log.hpp"
#include "base/tasks.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/session/recording/blocking.hpp"
#include "recorder_core/session/recording/feedback.hpp"
#include "recorder_core/session/recording/persist.hpp"
#include "recorder_core/session/recording/start.hpp"
#include "recorder_core/session/recording/stop.hpp"

namespace recorder_core::session::recording {

namespace {

using commands::Call;
using commands::Result;


}  // namespace

void register_commands(commands::Bodies& b) {
  b.add("session_state", [](Call&) -> Result {
    return base::json::to_ordered(on_blocking_pool("session_state", [] { return current(); }));
  });
  b.add("session_steps", [](Call&) -> Result {
    return draft::to_json(on_blocking_pool("session_steps", [] { return steps_now(*RECORDING.lock()); }));
  });
  b.add("start_session", [](Call& c) -> Result {
    return base::json::to_ordered(on_blocking_pool(
        "start_session", [app = c.app] { return start_now(app); },
        [] { return StartOutcome{Refused{WORKER_FAILED.text()}}; }));
  });
  b.add("pause_session", [](Call& c) -> Result {
    return base::json::to_ordered(on_blocking_pool(
        "pause_session", [app = c.app] { return pause_now(app); }, [] { return current(); }));
  });
  b.add("resume_session", [](Call& c) -> Result {
    return base::json::to_ordered(on_blocking_pool(
        "resume_session", [app = c.app] { return resume_now(app); }, [] { return current(); }));
  });
  b.add("stop_session", [](Call& c) -> Result {
    return base::json::to_ordered(on_blocking_pool(
        "stop_session", [app = c.app] { return stop_in_turn(std::unique_lock(TURN), app, std::nullopt); },
        [] { return current(); }));
  });
  b.add("discard_session", [](Call& c) -> Result {
    return base::json::to_ordered(
        on_blocking_pool("discard_session", [app = c.app] { return discard_now(app); }));
  });
  b.add("remove_step_while_recording", reads(commands::arg<std::uint64_t>("seq")),
        [](Call& c, std::uint64_t seq) -> Result {
          auto removed = on_blocking_pool(
              "remove_step_while_recording", [seq] { return remove_while_recording(seq); },
              [] { return decltype(remove_while_recording(0)){steps_now(*RECORDING.lock())}; });
          if (!removed) return std::unexpected(commands::refusal(removed.error()));
          persist_soon(c.app);
          tell_state(c.app);
          return draft::to_json(*removed);
        });
}

}  // namespace recorder_core::session::recording
