#include "recorder_core/journey.hpp"

#include <memory>
#include <system_error>

#include "base/tasks.hpp"
#include "base/threads.hpp"
#include "recorder_core/capture/permissions.hpp"
#include "recorder_core/host.hpp"

namespace recorder_core::journey {

base::Seam<base::clock::Clock>& clock_seam() {
  static base::Seam<base::clock::Clock> seam(base::clock::shared_system);
  return seam;
}

std::optional<std::jthread> Threads::spawn(std::string name, std::function<void(std::stop_token)> body) {
  try {
    return base::threads::spawn(std::move(name), std::move(body));
  } catch (const std::system_error& e) {
    base::log::warning("a run's thread could not start: {}", e.what());
    return std::nullopt;
  }
}

base::Seam<Threads>& threads_seam() {
  static base::Seam<Threads> seam([] { return std::make_shared<Threads>(); });
  return seam;
}

void escape(const shell::App& app) { (void)app; }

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
