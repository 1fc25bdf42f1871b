#include "shell/updater.hpp"

#include "shell/platform/headless_updater.hpp"

namespace shell::updater {

namespace {

struct Registered {};

}  // namespace

base::Seam<Updater>& updater_seam() {
  static base::Seam<Updater> seam([] { return std::make_shared<platform::HeadlessUpdater>(); });
  return seam;
}

Plugin plugin() {
  return Plugin{"updater",
                std::nullopt,
                [](App& app) -> std::expected<void, BuildError> {
                  app.manage(std::make_shared<Registered>());
                  return {};
                },
                {}};
}

std::shared_ptr<Updater> of(const App& app) {
  if (!app.state<Registered>()) return nullptr;
  return updater_seam().get();
}

}  // namespace shell::updater
