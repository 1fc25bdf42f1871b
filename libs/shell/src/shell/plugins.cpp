#include "shell/plugins.hpp"

#include "shell/autostart.hpp"
#include "shell/dialog.hpp"
#include "shell/opener.hpp"
#include "shell/updater.hpp"

namespace shell::plugins {

Plugin opener() { return shell::opener::plugin(); }
Plugin dialog() { return shell::dialog::plugin(); }
Plugin updater() { return shell::updater::plugin(); }

Plugin autostart(std::string name, std::vector<std::string> args, std::vector<std::string> windows) {
  return shell::autostart::plugin(shell::autostart::Item{std::move(name), std::move(args)}, std::move(windows));
}

Plugin global_shortcut(ShortcutHandler handler) { return shell::global_shortcut::plugin(std::move(handler)); }

}  // namespace shell::plugins
