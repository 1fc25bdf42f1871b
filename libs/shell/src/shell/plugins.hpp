#pragma once
// The shell's own plugins beside single instance. On the headless backend they only take
// their place in the plugin order: nothing opens, updates, starts at login or grabs keys.
#include <string>
#include <vector>

#include "shell/app.hpp"

namespace shell::plugins {

using ShortcutHandler = std::function<void(App&, std::string_view shortcut)>;

Plugin opener();
Plugin dialog();
Plugin updater();
// Starts the program at login as `name` with `args`.
Plugin autostart(std::string name, std::vector<std::string> args);
Plugin global_shortcut(ShortcutHandler handler);

}  // namespace shell::plugins
