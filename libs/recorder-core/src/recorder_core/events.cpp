#include "recorder_core/events.hpp"

#include "recorder_core/host.hpp"
#include "recorder_core/launch.hpp"
#include "recorder_core/update.hpp"

namespace recorder_core::events {

void reopen(shell::App& app, const startup::Callees& with) {
  if (with.bring_forward(app)) return;
  if (launch::current() == launch::Launch::Setup)
    with.show_setup(app);
  else
    with.home_open(app);
}

void on_run_event(shell::App& app, const shell::RunEvent& event, const startup::Callees& with) {
  using Kind = shell::RunEvent::Kind;
  switch (event.kind) {
    case Kind::opened:
      host::links()->opened(app, event.urls);
      break;
    case Kind::reopen:
      reopen(app, with);
      break;
    case Kind::exit:
      with.on_exit();
      break;
    default:
      break;
  }
}

void on_window_event(const shell::Window& window, const shell::WindowEvent& event,
                     const startup::Callees& with) {
  for (auto& hook : with.window_hooks)
    if (hook) hook(window, event);
}

void update_closes_later(const shell::Window& window, const shell::WindowEvent& event) {
  if (event.kind != shell::WindowEvent::Kind::close_requested || window.label() != "update") return;
  event.prevent_close();
  if (auto app = window.app()) update::later(*app);
}

}  // namespace recorder_core::events
