#include "recorder_core/app.hpp"

#include <memory>

#include "base/unicode.hpp"

namespace recorder_core::app {

Commands Commands::none() {
  return Commands{{}, [](shell::App&, shell::Invocation&) { return false; }, {}};
}

std::string_view routed_name(std::string_view listed) {
  // Pieces are cut left to right, so ":::" leaves ":" on the last piece.
  for (auto at = listed.find("::"); at != std::string_view::npos; at = listed.find("::"))
    listed.remove_prefix(at + 2);
  return base::unicode::trim(listed);
}

shell::InvokeHandler Commands::beside(Commands app, shell::InvokeHandler core) {
  auto table = std::make_shared<Commands>(std::move(app));
  return [table, core = std::move(core)](shell::App& a, shell::Invocation& call) {
    for (auto name : table->names)
      if (routed_name(name) == call.command) return table->handler && table->handler(a, call);
    return core && core(a, call);
  };
}

App App::commands(Commands given) && {
  table = std::move(given);
  return std::move(*this);
}

}  // namespace recorder_core::app
