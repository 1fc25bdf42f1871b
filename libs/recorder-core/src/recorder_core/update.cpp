#include "recorder_core/update.hpp"

#include "recorder_core/dock.hpp"

namespace recorder_core::update {

namespace {
void show_now(shell::App& app) {
  auto w = app.window("update");
  if (!w) return;
  dock::before_showing(app, "update");
  (void)w->unminimize();
  (void)w->show();
  (void)w->focus();
}
}  // namespace

void show(shell::App& app) {
  if (app.is_main_thread())
    show_now(app);
  else
    (void)app.post(show_now);
}

void hide(const shell::App& app) {
  base::log::debug("update::hide");
  auto w = app.window("update");
  if (!w) return;
  (void)w->hide();
  dock::after_hiding(app, "update");
}

// Records "later" for the offered update (none is offered yet) and hides the update window.
void later(shell::App& app) { hide(app); }

}  // namespace recorder_core::update
