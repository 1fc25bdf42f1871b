#include "recorder_core/context_menus.hpp"

#include <cstdlib>

#include "base/log.hpp"

#include "recorder_core/page_scripts.hpp"

namespace recorder_core::context_menus {

std::string_view script() {
  const base::embed::File* file = page_scripts::find("context_menus/context-menu.js");
  if (!file) {
    base::log::error("valid plugin");
    std::abort();
  }
  return file->bytes;
}

shell::Plugin plugin() { return shell::Plugin{"context-menu", std::string(script()), {}, {}}; }

}  // namespace recorder_core::context_menus
