#pragma once
// Test-only: the application on a headless shell over both command tables, its windows hidden
// and built, as start-up builds them.
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "recorder_core/commands/core.hpp"
#include "recorder_core/commands/policy.hpp"
#include "shell/platform/headless.hpp"
#include "travoline_orlumo/commands.hpp"

namespace travoline_orlumo::testing {

inline shell::App app_over_both_tables(const std::shared_ptr<shell::platform::Headless>& headless,
                                       const std::vector<std::string>& labels,
                                       std::vector<shell::Plugin> plugins = {}) {
  auto table = commands::commands();
  shell::Builder b;
  for (shell::Plugin& p : plugins) b.plugin(std::move(p));
  b.permissions(recorder_core::commands::policy({recorder_core::commands::core_table(), table.rows}));
  b.invoke_handler(
      recorder_core::app::Commands::beside(std::move(table), recorder_core::commands::core_handler()));
  shell::Context c;
  for (const std::string& label : labels) {
    shell::WindowConfig w;
    w.label = label;
    w.visible = false;
    c.windows.push_back(w);
  }
  shell::App app = *b.build(std::move(c), headless);
  shell::run(app, [](shell::App&, const shell::RunEvent&) {});
  return app;
}

// A page's call from the window, pumped until it is answered: the answer as compact JSON text,
// a rejection as "!" and its JSON.
inline std::string answer_of(shell::platform::Headless& headless, std::string window, std::string name,
                             shell::Json args = shell::Json::object()) {
  auto pending = headless.invoke(std::move(window), std::move(name), std::move(args));
  for (int i = 0; i < 3000 && !pending->answer(); ++i) {
    headless.wait_for_queued(1, std::chrono::milliseconds(10));
    headless.pump();
  }
  auto a = pending->answer();
  if (!a) return "<no answer>";
  if (auto* r = std::get_if<shell::Rejection>(&*a)) return "!" + r->value.dump();
  if (auto* j = std::get_if<shell::Json>(&*a)) return j->dump();
  if (auto* o = std::get_if<shell::OrderedJson>(&*a)) return o->dump();
  return "<bytes>";
}

}  // namespace travoline_orlumo::testing
