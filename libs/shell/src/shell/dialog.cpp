#include "shell/dialog.hpp"

#include "shell/platform/headless_dialog.hpp"

namespace shell::dialog {

namespace {

struct Registered {};

}  // namespace

base::Seam<Dialog>& dialog_seam() {
  static base::Seam<Dialog> seam([] { return std::make_shared<platform::HeadlessDialog>(); });
  return seam;
}

Plugin plugin() {
  return Plugin{"dialog",
                std::nullopt,
                [](App& app) -> std::expected<void, BuildError> {
                  app.manage(std::make_shared<Registered>());
                  return {};
                },
                {}};
}

std::shared_ptr<Dialog> of(const App& app) {
  if (!app.state<Registered>()) return nullptr;
  return dialog_seam().get();
}

}  // namespace shell::dialog
