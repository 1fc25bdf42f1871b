// Prints, as JSON, the init scripts the shell runs in every page before the page's own, in the
// order start-up registers their plugins, for the browser tests to add to their pages:
//   page-init-scripts <language>   ->   [{"plugin": "context-menu", "script": "..."}, ...]
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/log.hpp"
#include "recorder_core/context_menus.hpp"
#include "recorder_core/language/view.hpp"

namespace {

using recorder_core::language::Language;

std::optional<Language> language_named(std::string_view name) {
  for (Language l : recorder_core::language::ALL)
    if (recorder_core::language::code(l) == name) return l;
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  auto language = argc == 2 ? language_named(argv[1]) : std::nullopt;
  if (!language) {
    base::log::error("usage: page-init-scripts en|de|fr|es|it");
    return 2;
  }
  // The plugins with a script, as start-up registers them (the others carry none).
  const shell::Plugin plugins[] = {recorder_core::context_menus::plugin(),
                                   recorder_core::language::plugin(*language)};
  base::json::Ordered out = base::json::Ordered::array();
  for (const shell::Plugin& p : plugins) {
    if (!p.init_script) continue;
    base::json::Ordered entry = base::json::Ordered::object();
    entry["plugin"] = p.name;
    entry["script"] = *p.init_script;
    out.push_back(std::move(entry));
  }
  auto text = base::json::write(out, base::json::Style::pretty);
  if (!text) {
    base::log::error("page-init-scripts: {}", base::json::code(text.error()));
    return 1;
  }
  std::printf("%s\n", text->c_str());
  return 0;
}
