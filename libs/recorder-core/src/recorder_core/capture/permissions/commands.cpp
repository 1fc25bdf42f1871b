// "reset_and_retry": kept apart from the grants so that code without the command bodies links.
#include "base/tasks.hpp"
#include "recorder_core/capture/permissions.hpp"
#include "recorder_core/commands/dispatch.hpp"
#include "recorder_core/grant_trip.hpp"
#include "recorder_core/troubleshoot.hpp"
#include "shell/backend.hpp"

namespace recorder_core::capture::permissions {

using session::readiness::Grant;

void register_commands(commands::Bodies& b) {
  b.add("reset_and_retry", commands::reads(commands::arg<Grant>("grant"), commands::arg<shell::Channel>("phases")),
        [](commands::Call& c, Grant grant, const shell::Channel& phases) -> commands::Result {
          auto refuse = [](troubleshoot::ResetRefused r) { return std::unexpected(commands::refusal(r)); };
          if (under_way()) return refuse(troubleshoot::ResetRefused::recordingUnderWay);
          auto done = base::tasks::runtime()->run_blocking([id = c.app.context().identifier, grant] {
            return troubleshoot::reset_grant(id, grant == Grant::accessibility);
          });
          if (!done || !*done) return refuse(troubleshoot::ResetRefused::failed);
          grant_trip::RESET_HERE[grant_trip::slot(grant)] = true;
          grant_trip::CLEARED[grant_trip::slot(grant)] = true;
          (void)c.app.post([window = c.window, grant, phases](shell::App& main) {
            press(main, shell::Window(main.backend().weak_from_this(), window), grant, phases);
          });
          return base::json::Value(nullptr);
        });
}

}  // namespace recorder_core::capture::permissions
