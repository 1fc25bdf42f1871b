#include "recorder_core/events.hpp"

#include "recorder_core/app_window.hpp"
#include "recorder_core/dock.hpp"
#include "recorder_core/home.hpp"
#include "recorder_core/host.hpp"
#include "recorder_core/journey.hpp"
#include "recorder_core/launch.hpp"
#include "recorder_core/pane_card.hpp"
#include "recorder_core/panel.hpp"
#include "recorder_core/settings.hpp"
#include "recorder_core/setup.hpp"
#include "recorder_core/update.hpp"
#include "recorder_core/window.hpp"

namespace recorder_core::events {

void reopen(shell::App& app, const startup::Callees& with) {
  if (with.panels.bring_forward(app)) return;
  if (launch::current() == launch::Launch::Setup)
    with.setup.show(app);
  else
    with.panels.home_open(app);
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
      journey::end_at_exit(app);
      if (with.update.stop) with.update.stop();
      with.session.on_exit();
      if (auto h = host::host(); h->on_exit) h->on_exit();
      break;
    case Kind::display_lost:
      if (with.session.on_display_lost) with.session.on_display_lost(app);
      break;
    default:
      break;
  }
}

void on_window_event(const shell::Window& window, const shell::WindowEvent& event,
                     const startup::Callees& with) {
  for (auto& hook : with.windows.hooks)
    if (hook) hook(window, event);
}

void update_closes_later(const shell::Window& window, const shell::WindowEvent& event) {
  if (event.kind != shell::WindowEvent::Kind::close_requested || window.label() != "update") return;
  event.prevent_close();
  if (auto app = window.app()) update::later(*app);
}

}  // namespace recorder_core::events

namespace recorder_core::startup {

Callees::Windows Callees::Windows::standard() {
  return {.hooks = {pane_card::follow_origin, window::hide_instead_of_closing,
                    app_window::hide_instead_of_closing, settings::hide_instead_of_closing,
                    setup::hide_instead_of_closing, events::update_closes_later, settings::follow_appearance,
                    home::dismiss_on_blur, dock::put_back_on_focus,
                    app_window::hear_left_full_screen, panel::follow_theme}};
}

}  // namespace recorder_core::startup
