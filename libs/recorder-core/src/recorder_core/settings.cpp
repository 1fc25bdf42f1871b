#include "recorder_core/settings.hpp"

#include <algorithm>

#include "base/log.hpp"
#include "recorder_core/dock.hpp"
#include "recorder_core/host.hpp"
#include "recorder_core/identity.hpp"
#include "recorder_core/startup.hpp"
#include "shell/plugins.hpp"

namespace recorder_core::settings {

shell::Plugin open_at_login() {
  return shell::plugins::autostart(identity::identity().identifier, {"--at-login"});
}

void paint_background(shell::App& app) {
  if (auto w = app.window("settings")) w->set_background(app.theme());
}

void hide(const shell::App& app) {
  (void)app;
  base::log::debug("settings::hide");
}

void show(shell::App& app) {
  if (auto w = app.window("settings")) w->focus();
}

void hide_instead_of_closing(const shell::Window& window, const shell::WindowEvent& event) {
  if (event.kind != shell::WindowEvent::Kind::close_requested || window.label() != "settings") return;
  event.prevent_close();
  window.hide();
  if (auto app = window.app()) dock::settle(*app);
}

void follow_appearance(const shell::Window& window, const shell::WindowEvent& event) {
  if (event.kind != shell::WindowEvent::Kind::theme_changed) return;
  const auto h = host::host();
  const auto& own = h->app_windows;
  auto l = window.label();
  bool followed = l == "setup" || l == "update" || l == "settings" || std::ranges::find(own, l) != own.end();
  if (followed) window.set_background(event.theme);
}

}  // namespace recorder_core::settings

namespace recorder_core::startup {

Callees::Settings Callees::Settings::standard() {
  return {
      .open_at_login = settings::open_at_login,
      .paint_background = settings::paint_background,
      .refresh_login_item = settings::refresh_login_item,
  };
}

}  // namespace recorder_core::startup
