#pragma once
// The settings commands of the module "ai" and the argument type "Provider".
#include "recorder_core/commands/dispatch.hpp"

namespace travoline_orlumo::ai {

void register_commands(recorder_core::commands::Bodies& b);

}  // namespace travoline_orlumo::ai
