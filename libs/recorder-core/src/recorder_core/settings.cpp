#include "recorder_core/settings.hpp"

#include <algorithm>
#include <mutex>

#include "base/json.hpp"
#include "base/log.hpp"
#include "recorder_core/appearance.hpp"
#include "recorder_core/dock.hpp"
#include "recorder_core/host.hpp"
#include "recorder_core/identity.hpp"
#include "recorder_core/startup.hpp"
#include "shell/plugins.hpp"

namespace recorder_core::settings {

shell::Plugin open_at_login() {
  return shell::plugins::autostart(identity::identity().identifier, {"--at-login"});
}

void paint(const shell::Window& window) {
  (void)window.set_background(appearance::background(window.theme()), true);
}

void paint_background(shell::App& app) {
  if (auto w = app.window("settings")) paint(*w);
}

void hide(const shell::App& app) {
  base::log::debug("settings::hide");
  auto w = app.window("settings");
  if (!w) return;
  (void)w->hide();
  dock::after_hiding(app, "settings");
}

void show(shell::App& app) {
  auto w = app.window("settings");
  if (!w) return;
  dock::before_showing(app, "settings");
  (void)w->unminimize();
  (void)w->show();
  (void)w->focus();
}

namespace {
struct ShownAt {
  std::mutex mutex;
  std::vector<std::string> sections;
};
ShownAt& shown_at() {
  static ShownAt kShown;
  return kShown;
}
}  // namespace

std::optional<Section> Section::named(std::string_view name) {
  const auto h = host::host();
  if (!h->settings_sections) return std::nullopt;
  auto table = base::json::parse_ordered(*h->settings_sections);
  if (!table || !table->is_object()) return std::nullopt;
  auto sections = table->find("sections");
  if (sections == table->end() || !sections->is_object() || !sections->contains(name)) return std::nullopt;
  return Section{std::string(name)};
}

void show_at(shell::App& app, const Section& section) {
  {
    std::lock_guard lock(shown_at().mutex);
    shown_at().sections.push_back(section.name);
  }
  show(app);
}

std::vector<std::string> shown_at_for_tests() {
  std::lock_guard lock(shown_at().mutex);
  return shown_at().sections;
}

void reset_shown_at_for_tests() {
  std::lock_guard lock(shown_at().mutex);
  shown_at().sections.clear();
}

void hide_instead_of_closing(const shell::Window& window, const shell::WindowEvent& event) {
  if (event.kind != shell::WindowEvent::Kind::close_requested || window.label() != "settings") return;
  event.prevent_close();
  window.hide();
  if (auto app = window.app()) dock::after_hiding(*app, "settings");
}

void follow_appearance(const shell::Window& window, const shell::WindowEvent& event) {
  if (event.kind != shell::WindowEvent::Kind::theme_changed) return;
  const auto h = host::host();
  const auto& own = h->app_windows;
  auto l = window.label();
  bool followed = l == "setup" || l == "update" || l == "settings" || std::ranges::find(own, l) != own.end();
  if (followed) (void)window.set_background(appearance::background(event.theme), false);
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
