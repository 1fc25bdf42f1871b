#pragma once
// The commands of the module "ai" and the argument type "Provider".
#include <string_view>

#include "recorder_core/commands/dispatch.hpp"
#include "travoline_orlumo/ai.hpp"
#include "travoline_orlumo/libraries.hpp"

namespace travoline_orlumo::ai {

void register_commands(recorder_core::commands::Bodies& b);

// The commands that ask the provider.
recorder_core::commands::Result ai_models(const shell::App& app);
recorder_core::commands::Result polish_draft(const shell::App& app);
recorder_core::commands::Result translate_guide(const shell::App& app, libraries::Library library,
                                                std::string_view id, std::string_view language, bool keep_names);
void register_requests(recorder_core::commands::Bodies& b);

// A command's answer of one of the module's refusals.
recorder_core::commands::Result refused(AiRefusal r);

}  // namespace travoline_orlumo::ai
