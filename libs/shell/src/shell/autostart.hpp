#pragma once
// Starting the program at login: an item under a name with its launch arguments, switched on
// and off. One interface, with a backend per platform; in memory on the headless shell
// (platform/headless_autostart.hpp).
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/seam.hpp"
#include "shell/app.hpp"
#include "shell/paths.hpp"

namespace shell::autostart {

// What starts at login: the program under `name`, with `args`.
struct Item {
  std::string name;
  std::vector<std::string> args;
  bool operator==(const Item&) const = default;
};

class Autostart {
 public:
  virtual ~Autostart() = default;
  virtual std::expected<void, std::string> enable(const Item& item) = 0;
  virtual std::expected<void, std::string> disable(const Item& item) = 0;
  virtual std::expected<bool, std::string> is_enabled(const Item& item) = 0;
};

// The start-at-login service in use: in memory unless a platform backend installs its own.
base::Seam<Autostart>& autostart_seam();

// The plugin start-up registers, made with the app's item. It answers the pages'
// "plugin:autostart|enable" and "plugin:autostart|disable" for the windows in `windows` alone.
Plugin plugin(Item item, std::vector<std::string> windows = {});

// An Exec value as a desktop entry holds it: an argument with a reserved character
// double-quoted with `"`, `` ` ``, `$` and `\` backslashed inside, `%` doubled, then the
// string escapes of the entry's values. Refused when an argument is not UTF-8 or is empty.
std::expected<std::string, std::string> exec_value(const std::vector<std::string>& args);

// The autostart entry of `product`, started with `args` (the program first).
std::expected<std::string, std::string> desktop_entry(std::string_view product,
                                                      const std::vector<std::string>& args);

// "<config home>/autostart/<name>.desktop": $XDG_CONFIG_HOME when absolute, else the home
// folder's ".config"; none without either.
std::optional<std::filesystem::path> entry_path(std::string_view name, const paths::Getenv& getenv = {});

// The app's start-at-login service, for one use, and the item its plugin was made with; none
// when the app was built without the plugin.
std::shared_ptr<Autostart> of(const App& app);
std::optional<Item> item_of(const App& app);

}  // namespace shell::autostart
