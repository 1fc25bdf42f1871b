#include "recorder_core/panel.hpp"

#include "recorder_core/dock.hpp"
#include "recorder_core/flyout.hpp"
#include "recorder_core/home.hpp"
#include "recorder_core/outline.hpp"
#include "recorder_core/overlay.hpp"
#include "recorder_core/startup.hpp"
#include "recorder_core/tray.hpp"

namespace recorder_core::panel {

std::expected<shell::Window, std::string> build(shell::App& app, const Config& config) {
  shell::WindowConfig c;
  c.label = config.label;
  c.page = config.page;
  c.title = config.title;
  c.width = config.width;
  c.height = config.height;
  c.corner_radius = config.corner_radius;
  c.visible = false;
  c.decorations = false;
  c.focusable = !config.never_focus;
  c.at_start = false;
  return app.build_window(c);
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
