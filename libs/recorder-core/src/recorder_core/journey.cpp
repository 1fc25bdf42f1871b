#include "recorder_core/journey.hpp"

#include <memory>

#include "base/tasks.hpp"
#include "recorder_core/capture/permissions.hpp"
#include "recorder_core/host.hpp"

namespace recorder_core::journey {

RunStart start(const shell::App& app) {
  (void)app;
  if (!capture::permissions::permission_state().accessibility) return RunStart::accessibility;
  std::unique_ptr<host::ArmedRun> armed;
  {
    auto held = session::recording::RECORDING.lock();
    if (session::recording::under_way()) return RunStart::recording;
    if (UNDER_WAY.load()) return RunStart::running;
    armed = host::links()->take_for_run();
  }
  if (!armed) return RunStart::gone;
  // No driver yet to hand the run to: it is dropped here, outside the session's lock.
  base::log::info("a guided run was asked for; runs are not driven yet");
  return RunStart::unsupported;
}

RunStart start_run(const shell::App& app) {
  auto done = base::tasks::runtime()->run_blocking([app] { return start(app); });
  return done ? *done : RunStart::gone;
}

}  // namespace recorder_core::journey
