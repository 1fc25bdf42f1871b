#include "recorder_core/dock.hpp"

#include <algorithm>

#include "recorder_core/host.hpp"

namespace recorder_core::dock {

shell::ActivationPolicy presence(std::optional<std::string_view> label) {
  if (!label) return shell::ActivationPolicy::accessory;
  const auto h = host::host();
  const auto& own = h->app_windows;
  bool dock = *label == "main" || *label == "setup" || *label == "update" || *label == "settings" ||
              std::ranges::find(own, *label) != own.end();
  return dock ? shell::ActivationPolicy::regular : shell::ActivationPolicy::accessory;
}

bool bring_forward(shell::App& app) {
  bool any = false;
  for (auto& w : app.windows()) {
    if (!w.is_visible() || presence(w.label()) != shell::ActivationPolicy::regular) continue;
    if (!any) app.activate();
    any = true;
    w.focus();
  }
  return any;
}

void settle(shell::App& app) {
  for (auto& w : app.windows()) {
    if (w.is_visible() && presence(w.label()) == shell::ActivationPolicy::regular) {
      app.set_activation_policy(shell::ActivationPolicy::regular);
      return;
    }
  }
  app.set_activation_policy(shell::ActivationPolicy::accessory);
}

void put_back_on_focus(const shell::Window& window, const shell::WindowEvent& event) {
  if (event.kind != shell::WindowEvent::Kind::focused) return;
  if (presence(window.label()) != shell::ActivationPolicy::regular) return;
  if (auto app = window.app()) app->set_activation_policy(shell::ActivationPolicy::regular);
}

}  // namespace recorder_core::dock
