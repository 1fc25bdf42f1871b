#pragma once
// The plugin that keeps the webview's own right-click menu out of every page.
#include "shell/app.hpp"

namespace recorder_core::context_menus {

// The document-start script, from context_menus/context-menu.js.
std::string_view script();
shell::Plugin plugin();

}  // namespace recorder_core::context_menus
