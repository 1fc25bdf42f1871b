#include "recorder_core/panel.hpp"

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
