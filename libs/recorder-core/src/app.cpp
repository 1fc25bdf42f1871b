#include "app.hpp"

#include <memory>

#include "base/unicode.hpp"

namespace recorder_core::app {

Commands Commands::none() {
  return Commands{{}, [](shell::App&, shell::Invocation&) { return false; }};
}

namespace {

// The bare name a listed name routes: its last "::" piece, trimmed.
std::string_view routed_name(std::string_view name) {
  auto at = name.rfind("::");
  if (at != std::string_view::npos) name.remove_prefix(at + 2);
  return base::unicode::trim(name);
}

}  // namespace

shell::InvokeHandler Commands::beside(Commands app, shell::InvokeHandler core) {
  auto table = std::make_shared<Commands>(std::move(app));
  return [table, core = std::move(core)](shell::App& a, shell::Invocation& call) {
    for (auto name : table->names)
      if (routed_name(name) == call.command) return table->handler && table->handler(a, call);
    return core && core(a, call);
  };
}

App App::commands_with(Commands table) && {
  commands = std::move(table);
  return std::move(*this);
}

}  // namespace recorder_core::app
