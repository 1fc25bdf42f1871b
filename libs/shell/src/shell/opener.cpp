#include "shell/opener.hpp"

#include "shell/platform/headless_opener.hpp"

namespace shell::opener {

namespace {

struct Registered {};

}  // namespace

base::Seam<Opener>& opener_seam() {
  static base::Seam<Opener> seam([] { return std::make_shared<platform::HeadlessOpener>(); });
  return seam;
}

Plugin plugin() {
  return Plugin{"opener",
                std::nullopt,
                [](App& app) -> std::expected<void, BuildError> {
                  app.manage(std::make_shared<Registered>());
                  return {};
                },
                {}};
}

std::shared_ptr<Opener> of(const App& app) {
  if (!app.state<Registered>()) return nullptr;
  return opener_seam().get();
}

}  // namespace shell::opener
