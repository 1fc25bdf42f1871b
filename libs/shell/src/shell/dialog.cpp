#include "shell/dialog.hpp"

#include <future>
#include <mutex>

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

std::expected<std::optional<Chosen>, std::string> ask(const App& app, Panel panel) {
  auto dialog = of(app);
  if (!dialog) return std::unexpected("the app shows no panels");
  if (app.is_main_thread()) return std::unexpected("a panel cannot be awaited on the main thread");
  auto answered = std::make_shared<std::promise<std::optional<Chosen>>>();
  auto heard = answered->get_future();
  // Only the panel holds the promise: a panel dropped unanswered breaks it.
  const bool posted = app.post([dialog, panel = std::move(panel), answered = std::move(answered)](App& main) mutable {
    if (panel.parent && !main.window(*panel.parent)) panel.parent.reset();
    // Answered at most once, whatever the backend does.
    auto once = std::make_shared<std::once_flag>();
    dialog->show(std::move(panel), [answered, once](std::optional<Chosen> chosen) {
      std::call_once(*once, [&] { answered->set_value(std::move(chosen)); });
    });
  });
  if (!posted) return std::unexpected("the app has ended");
  try {
    return heard.get();
  } catch (const std::future_error&) {
    return std::unexpected("the panel went without an answer");
  }
}

}  // namespace shell::dialog
