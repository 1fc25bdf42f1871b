#include "recorder_core/home.hpp"

#include "base/log.hpp"
#include "recorder_core/host.hpp"
#include "recorder_core/settings.hpp"

namespace recorder_core::home {

namespace {
void reveal(shell::App& app) {
  if (auto w = app.window("home"))
    w->focus();
  else
    settings::show(app);
}
}  // namespace

void open(shell::App& app) { reveal(app); }

void settle(shell::App& app, bool quiet) {
  app.post([quiet](shell::App& app) {
    auto choice = host::links()->close_launch();
    if (choice == 1 || choice == 2) return;
    if (choice == 0 || !quiet) reveal(app);
  });
}

void hide(const shell::App& app) {
  (void)app;
  base::log::debug("home::hide");
}

void dismiss_on_blur(const shell::Window& window, const shell::WindowEvent& event) {
  if (event.kind == shell::WindowEvent::Kind::blurred && window.label() == "home") window.hide();
}

}  // namespace recorder_core::home
