#pragma once
// The run-event callback and the window-event hook: both run on the main thread.
#include "recorder_core/startup.hpp"
#include "shell/app.hpp"

namespace recorder_core::events {

void on_run_event(shell::App& app, const shell::RunEvent& event, const startup::Callees& with);
// Every hook of `with.windows.hooks`, in order; each looks at the kind and label itself.
void on_window_event(const shell::Window& window, const shell::WindowEvent& event,
                     const startup::Callees& with);
// Closing the update window means "later".
void update_closes_later(const shell::Window& window, const shell::WindowEvent& event);
// Reopen: the open Dock windows to the front, else the home panel, or setup while in setup.
void reopen(shell::App& app, const startup::Callees& with);

}  // namespace recorder_core::events
