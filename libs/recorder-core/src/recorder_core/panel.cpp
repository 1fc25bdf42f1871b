#include "recorder_core/panel.hpp"

#include <map>
#include <mutex>

#include "recorder_core/appearance.hpp"

#include "recorder_core/dock.hpp"
#include "recorder_core/flyout.hpp"
#include "recorder_core/home.hpp"
#include "recorder_core/outline.hpp"
#include "recorder_core/overlay.hpp"
#include "recorder_core/startup.hpp"
#include "recorder_core/tray.hpp"

namespace recorder_core::panel {

namespace {

struct Looks {
  std::mutex mutex;
  std::map<std::string, PanelLook, std::less<>> of;
};
Looks& looks() {
  static Looks l;
  return l;
}

void paint_material(const shell::Window& w, PanelLook look, std::optional<shell::Theme> theme) {
  if (look == PanelLook::popover) (void)w.set_background(appearance::background(theme), false);
  if (look == PanelLook::hud) (void)w.set_background(appearance::background(shell::Theme::dark), false);
}

}  // namespace

std::expected<shell::Window, std::string> build(shell::App& app, const PanelSpec& wanted) {
  shell::WindowConfig c;
  c.label = wanted.label;
  c.page = wanted.page;
  c.title = wanted.title;
  c.width = wanted.width;
  c.height = wanted.height;
  c.corner_radius = wanted.corner_radius;
  c.visible = false;
  c.decorations = false;
  c.transparent = true;
  c.resizable = false;
  c.minimizable = false;
  c.closable = false;
  c.always_on_top = true;
  c.all_workspaces = true;
  c.skip_taskbar = true;
  c.focusable = !wanted.keyless;
  c.above_menus = wanted.above_menus;
  c.at_start = false;
  auto built = app.build_window(c);
  if (!built) return built;
  {
    auto& l = looks();
    std::lock_guard lock(l.mutex);
    l.of[wanted.label] = wanted.look;
  }
  paint_material(*built, wanted.look, built->theme());
  return built;
}

void place(const shell::Window& window, const PanelFrame& frame) {
  auto app = window.app();
  if (!app) return;
  app->post([window, frame](shell::App&) { (void)window.set_size({frame.width, frame.height}); });
  app->post([window, frame](shell::App&) { (void)window.set_position({frame.x, frame.y}); });
}

std::optional<shell::Point> pointer(const shell::App& app) {
  auto primary = app.primary_display();
  auto at = app.pointer();
  if (!primary || !at) return std::nullopt;
  const double s = primary->scale > 0 ? primary->scale : 1;
  return shell::Point{at->x / s, at->y / s};
}

std::optional<shell::Display> pointer_display(const shell::App& app) {
  auto primary = app.primary_display();
  if (!primary) return std::nullopt;
  if (auto at = pointer(app))
    if (auto under = app.display_containing(*at)) return under;
  return primary;
}

void follow_theme(const shell::Window& window, const shell::WindowEvent& event) {
  if (event.kind != shell::WindowEvent::Kind::theme_changed) return;
  std::optional<PanelLook> look;
  {
    auto& l = looks();
    std::lock_guard lock(l.mutex);
    if (auto it = l.of.find(window.label()); it != l.of.end()) look = it->second;
  }
  if (look == PanelLook::popover) paint_material(window, *look, event.theme);
}

void reset_for_tests() {
  auto& l = looks();
  std::lock_guard lock(l.mutex);
  l.of.clear();
}

}  // namespace recorder_core::panel

namespace recorder_core::startup {

Callees::Panels Callees::Panels::standard() {
  return {
      .load_outline = outline::load,
      .overlay_install = overlay::install,
      .flyout_install = flyout::install,
      .build = panel::build,
      .tray_install = tray::install,
      .home_settle = home::settle,
      .home_open = home::open,
      .bring_forward = dock::bring_forward,
  };
}

}  // namespace recorder_core::startup
