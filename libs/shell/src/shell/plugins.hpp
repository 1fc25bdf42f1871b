#pragma once
// The shell's own plugins beside single instance, as start-up registers them. Each one's
// service is its own interface, reached from the app (opener.hpp, dialog.hpp, updater.hpp,
// autostart.hpp, global_shortcut.hpp); on the headless shell they all work in memory.
#include <string>
#include <vector>

#include "shell/app.hpp"
#include "shell/global_shortcut.hpp"

namespace shell::plugins {

using ShortcutHandler = global_shortcut::Handler;

Plugin opener();
Plugin dialog();
Plugin updater();
// Starts the program at login as `name` with `args`.
Plugin autostart(std::string name, std::vector<std::string> args, std::vector<std::string> windows = {});
Plugin global_shortcut(ShortcutHandler handler);

}  // namespace shell::plugins
