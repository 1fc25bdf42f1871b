#pragma once
// What the application's entry hands to the core: the context maker, its command table and
// the host.
#include <functional>
#include <string_view>
#include <vector>

#include "recorder_core/commands/command.hpp"
#include "recorder_core/host.hpp"
#include "shell/app.hpp"

namespace recorder_core::app {

// The application's command names ("library :: save_state") and its one handler: true when
// it took the call. `rows` are its commands as data, for the per-window permissions.
struct Commands {
  std::vector<std::string_view> names;
  shell::InvokeHandler handler;
  commands::Table rows = {};

  // No names; a handler that takes nothing.
  static Commands none();
  // The shell's one handler: the application's names first, in list order, then the core's.
  static shell::InvokeHandler beside(Commands app, shell::InvokeHandler core);
};

// The bare name a listed name routes: its last piece after splitting at every "::", trimmed
// of white space.
std::string_view routed_name(std::string_view listed);

struct App {
  std::function<shell::Context()> context;
  Commands table = Commands::none();
  host::Host host = host::Host::none();

  // Replaces the command table (the old one, its handler included, is released).
  App commands(Commands given) &&;
};

}  // namespace recorder_core::app
