#pragma once
// The application's own commands: the table as data, its bodies and the one handler the core
// routes them to.
#include <memory>

#include "recorder_core/app.hpp"
#include "recorder_core/commands/command.hpp"
#include "recorder_core/commands/dispatch.hpp"

namespace travoline_orlumo::commands {

// The 63 rows in the order the core tests their names.
recorder_core::commands::Table table();

// Every application body that is built; an owner adds its `register_commands(Bodies&)` here.
std::shared_ptr<const recorder_core::commands::Bodies> bodies();

// The names ("library :: save_state"), the handler over `bodies()` and the rows.
recorder_core::app::Commands commands();

}  // namespace travoline_orlumo::commands
