#pragma once
// The security policy from the command tables: one permission per command, "allow-" and the
// name with "_" written as "-", granted to the windows of its row.
#include <initializer_list>
#include <string>
#include <string_view>

#include "recorder_core/commands/command.hpp"
#include "shell/app.hpp"

namespace recorder_core::commands {

std::string permission_of(std::string_view command);

// The shell's permission check over the given tables. A name with no permission passes, so
// the shell answers it "not found"; "step_probe" has a permission that no window is granted.
shell::PermissionCheck policy(std::initializer_list<Table> tables);

}  // namespace recorder_core::commands
