#pragma once
// Stand-in until the tray lands: the headless shell has no tray to install into.
#include <expected>
#include <string>

#include "shell/app.hpp"

namespace recorder_core::tray {

inline std::expected<void, std::string> install(shell::App& app) {
  (void)app;
  return {};
}

}  // namespace recorder_core::tray
