#pragma once
// The whole start-up: from the application's record to the running event loop.
#include <optional>

#include "recorder_core/app.hpp"
#include "shell/app.hpp"
#include "recorder_core/startup.hpp"

namespace recorder_core {

// Start-up in its fixed order, then the loop; the process ends from within. `arguments` are
// the process's, program path first.
[[noreturn]] void run(app::App app, std::vector<std::string> arguments);

// The same with every callee given: answers how the loop ended, or none while a driven
// (test) loop still runs.
std::optional<shell::Outcome> run_with(app::App app, const startup::Callees& with);

// The setup step run once the loop is ready; `screen_recording` as read at start.
std::expected<void, std::string> setup_step(shell::App& app, bool screen_recording,
                                            const startup::Callees& with);

}  // namespace recorder_core
