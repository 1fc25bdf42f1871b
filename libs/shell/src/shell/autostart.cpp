#include "shell/autostart.hpp"

#include "shell/platform/headless_autostart.hpp"

namespace shell::autostart {

namespace {

struct Registered {
  Item item;
};

}  // namespace

base::Seam<Autostart>& autostart_seam() {
  static base::Seam<Autostart> seam([] { return std::make_shared<platform::HeadlessAutostart>(); });
  return seam;
}

Plugin plugin(Item item) {
  auto registered = std::make_shared<Registered>(Registered{std::move(item)});
  return Plugin{"autostart",
                std::nullopt,
                [registered](App& app) -> std::expected<void, BuildError> {
                  app.manage(registered);
                  return {};
                },
                {}};
}

std::shared_ptr<Autostart> of(const App& app) {
  if (!app.state<Registered>()) return nullptr;
  return autostart_seam().get();
}

std::optional<Item> item_of(const App& app) {
  auto registered = app.state<Registered>();
  if (!registered) return std::nullopt;
  return registered->item;
}

}  // namespace shell::autostart
