#include "shell/plugins.hpp"

namespace shell::plugins {

Plugin opener() { return Plugin{"opener", std::nullopt, {}, {}}; }
Plugin dialog() { return Plugin{"dialog", std::nullopt, {}, {}}; }
Plugin updater() { return Plugin{"updater", std::nullopt, {}, {}}; }

Plugin autostart(std::string name, std::vector<std::string> args) {
  struct Item {
    std::string name;
    std::vector<std::string> args;
  };
  auto item = std::make_shared<Item>(Item{std::move(name), std::move(args)});
  return Plugin{
      "autostart", std::nullopt, [item](App&) -> std::expected<void, BuildError> { return {}; }, {}};
}

Plugin global_shortcut(ShortcutHandler handler) {
  auto kept = std::make_shared<ShortcutHandler>(std::move(handler));
  return Plugin{
      "global-shortcut", std::nullopt, [kept](App&) -> std::expected<void, BuildError> { return {}; }, {}};
}

}  // namespace shell::plugins
