#pragma once
// The commands of the module "ai" and the argument type "Provider".
#include "recorder_core/commands/dispatch.hpp"

namespace travoline_orlumo::ai {

void register_commands(recorder_core::commands::Bodies& b);

// The commands that ask the provider.
recorder_core::commands::Result ai_models(const shell::App& app);
recorder_core::commands::Result polish_draft(const shell::App& app);
void register_requests(recorder_core::commands::Bodies& b);

}  // namespace travoline_orlumo::ai
