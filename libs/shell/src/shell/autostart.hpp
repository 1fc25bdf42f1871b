#pragma once
// Starting the program at login: an item under a name with its launch arguments, switched on
// and off. One interface, with a backend per platform; in memory on the headless shell
// (platform/headless_autostart.hpp).
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/seam.hpp"
#include "shell/app.hpp"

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

// The plugin start-up registers, made with the app's item.
Plugin plugin(Item item);

// The app's start-at-login service, for one use, and the item its plugin was made with; none
// when the app was built without the plugin.
std::shared_ptr<Autostart> of(const App& app);
std::optional<Item> item_of(const App& app);

}  // namespace shell::autostart
