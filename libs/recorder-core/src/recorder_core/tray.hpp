#pragma once
// Stand-in until the tray lands: the headless shell has no tray to install into.
#include <atomic>
#include <cstdint>
#include <expected>
#include <string>

#include "shell/app.hpp"

namespace recorder_core::tray {

// Until when (ms since the Unix epoch) presses belong to the tray's menu; 0 for none.
inline std::atomic<std::uint64_t> MENU_CLICK_UNTIL{0};

inline std::expected<void, std::string> install(shell::App& app) {
  (void)app;
  return {};
}

}  // namespace recorder_core::tray
