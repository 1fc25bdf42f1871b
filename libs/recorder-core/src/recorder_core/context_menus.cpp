#include "recorder_core/context_menus.hpp"

#include <cstdio>
#include <cstdlib>

#include "recorder_core/page_scripts.hpp"

namespace recorder_core::context_menus {

std::string_view script() {
  const base::embed::File* file = page_scripts::find("context_menus/context-menu.js");
  if (!file) {
    std::fprintf(stderr, "valid plugin\n");
    std::abort();
  }
  return file->bytes;
}

shell::Plugin plugin() { return shell::Plugin{"context-menu", std::string(script()), {}, {}}; }

}  // namespace recorder_core::context_menus
