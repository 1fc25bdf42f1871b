#include "recorder_core/app_window.hpp"

#include <algorithm>

#include "base/log.hpp"
#include "recorder_core/host.hpp"

namespace recorder_core::app_window {

void hide(const shell::App& app, std::string_view label) {
  (void)app;
  base::log::debug("app_window::hide {}", label);
}

void hide_instead_of_closing(const shell::Window& window, const shell::WindowEvent& event) {
  if (event.kind != shell::WindowEvent::Kind::close_requested) return;
  const auto h = host::host();
  if (std::ranges::find(h->app_windows, window.label()) == h->app_windows.end()) return;
  event.prevent_close();
  window.hide();
  if (auto app = window.app()) h->window_hidden(*app, window.label());
}

}  // namespace recorder_core::app_window
