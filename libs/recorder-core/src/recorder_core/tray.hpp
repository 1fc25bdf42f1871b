#pragma once
// Stand-in until the tray lands: the headless shell has no tray to install into.
#include <atomic>
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>

#include "recorder_core/capture/element.hpp"

#include "shell/app.hpp"

namespace recorder_core::tray {

// Until when (ms since the Unix epoch) presses belong to the tray's menu; 0 for none.
inline std::atomic<std::uint64_t> MENU_CLICK_UNTIL{0};
// The tray's menu is open.
inline std::atomic<bool> MENU_OPEN{false};
// The tray icon's rectangle in global points, once known.
struct IconRect {
  std::mutex mutex;
  std::optional<capture::element::Rect> rect;
};
inline IconRect ICON_RECT;

inline std::expected<void, std::string> install(shell::App& app) {
  (void)app;
  return {};
}

}  // namespace recorder_core::tray
