#include "recorder_core/setup.hpp"

#include <filesystem>
#include <system_error>

#include "base/files.hpp"
#include "base/log.hpp"
#include "recorder_core/dock.hpp"
#include "recorder_core/settings.hpp"
#include "recorder_core/startup.hpp"

namespace recorder_core::setup {

bool under_way(const shell::App& app) {
  auto dir = app.data_dir();
  std::error_code ec;
  return dir && std::filesystem::exists(*dir / kMarker, ec);
}

void mark_under_way(shell::App& app) {
  auto dir = app.data_dir();
  if (!dir) return;
  std::error_code ec;
  std::filesystem::create_directories(*dir, ec);
  (void)base::files::write_whole(*dir / kMarker, "");
}

void clear_under_way(const shell::App& app) {
  auto dir = app.data_dir();
  if (!dir) return;
  std::error_code ec;
  std::filesystem::remove(*dir / kMarker, ec);
}

void show(shell::App& app) {
  auto w = app.window("setup");
  if (!w) {
    for (auto& c : app.context().windows) {
      if (c.label != "setup") continue;
      auto built = app.build_window(c);
      if (built) w = *built;
    }
  }
  if (!w) return settings::show(app);
  dock::before_showing(app, "setup");
  (void)w->unminimize();
  (void)w->show();
  (void)w->focus();
}

void come_forward(shell::App& app) {
  if (auto w = app.window("setup")) {
    app.activate();
    w->focus();
  }
}

void bring_in_front(const shell::App& app, std::string_view label) {
  (void)app.post([label = std::string(label)](shell::App& a) {
    auto w = a.window(label);
    if (!w || !w->is_visible()) return;
    a.activate();
    (void)w->focus();
  });
}

void hide_instead_of_closing(const shell::Window& window, const shell::WindowEvent& event) {
  if (event.kind != shell::WindowEvent::Kind::close_requested || window.label() != "setup") return;
  event.prevent_close();
  window.hide();
  if (auto app = window.app()) dock::after_hiding(*app, "setup");
}

void hide(const shell::App& app) {
  base::log::debug("setup::hide");
  auto w = app.window("setup");
  if (!w) return;
  (void)w->hide();
  dock::after_hiding(app, "setup");
}

}  // namespace recorder_core::setup

namespace recorder_core::startup {

Callees::Setup Callees::Setup::standard() {
  return {
      .under_way = setup::under_way,
      .mark_under_way = setup::mark_under_way,
      .show = setup::show,
      .come_forward = setup::come_forward,
  };
}

}  // namespace recorder_core::startup
