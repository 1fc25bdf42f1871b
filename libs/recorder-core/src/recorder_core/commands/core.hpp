#pragma once
// The core's command bodies: the inline ones, then each owner's, registered in one place.
#include <memory>

#include "base/json.hpp"
#include "recorder_core/capture/permissions.hpp"
#include "recorder_core/commands/dispatch.hpp"

namespace recorder_core::commands {

// "screen_recording" then "accessibility": the one answer with snake_case keys.
base::json::Ordered permission_state_json(const capture::permissions::PermissionState& state);

// The four bodies answered by the dispatch itself.
void register_inline_bodies(Bodies& bodies);

// Every core body that is built; an owner adds its `register_commands(Bodies&)` here.
std::shared_ptr<const Bodies> core_bodies();

// The core's invoke handler over `core_bodies()`.
shell::InvokeHandler core_handler();

}  // namespace recorder_core::commands
