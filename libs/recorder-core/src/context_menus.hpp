#pragma once
// The webview's own right-click menu is kept out of every page.
#include "shell/app.hpp"

namespace recorder_core::context_menus {

inline shell::Plugin plugin() {
  return shell::Plugin{
      "context-menu", "document.addEventListener('contextmenu', (e) => e.preventDefault(), true);", {}, {}};
}

}  // namespace recorder_core::context_menus
