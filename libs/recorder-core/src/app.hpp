#pragma once
// What the application's entry hands to the core: the context maker, its command table and
// the host.
#include <functional>
#include <string_view>
#include <vector>

#include "host.hpp"
#include "shell/app.hpp"

namespace recorder_core::app {

// The application's command names ("library :: save_state") and its one handler: true when
// it took the call.
struct Commands {
  std::vector<std::string_view> names;
  shell::InvokeHandler handler;

  // No names; a handler that takes nothing.
  static Commands none();
  // The shell's one handler: the application's names first, then the core's table.
  static shell::InvokeHandler beside(Commands app, shell::InvokeHandler core);
};

struct App {
  std::function<shell::Context()> context;
  Commands commands = Commands::none();
  host::Host host = host::Host::none();

  // Replaces the command table (the old one is released).
  App commands_with(Commands table) &&;
};

}  // namespace recorder_core::app
