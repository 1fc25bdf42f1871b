#include "panel.hpp"

namespace recorder_core::panel {

std::expected<shell::Window, std::string> build(shell::App& app, const Spec& spec) {
  shell::WindowConfig c;
  c.label = spec.label;
  c.page = spec.page;
  c.title = spec.title;
  c.width = spec.width;
  c.height = spec.height;
  c.corner_radius = spec.corner_radius;
  c.visible = false;
  c.decorations = false;
  c.focusable = !spec.never_focus;
  c.at_start = false;
  return app.build_window(c);
}

}  // namespace recorder_core::panel
