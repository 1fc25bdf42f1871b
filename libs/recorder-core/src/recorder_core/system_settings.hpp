#pragma once
// Stand-in until setup's permission trips and settings land: the sight of System Settings is
// what tests set, bringing a prompt forward is only recorded, and opening it at a pane records
// the address.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.hpp"
#include "shell/app.hpp"

namespace recorder_core::system_settings {

struct Opened {
  std::mutex mutex;
  std::vector<std::string> urls;
};
inline Opened OPENED_URLS;

inline void open(const shell::App& app, std::string_view url) {
  (void)app;
  base::log::debug("system_settings::open {}", url);
  std::lock_guard lock(OPENED_URLS.mutex);
  OPENED_URLS.urls.emplace_back(url);
}

// Whose window it is: System Settings itself, the Privacy & Security pane's own process, the
// system's permission prompt, or an authentication dialog.
enum class WindowKind { systemSettings = 0, privacyExtension = 1, accessPrompt = 2, authAgent = 3 };

struct Bounds {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Bounds&) const = default;
};

struct SeenWindow {
  std::int64_t layer = 0;
  Bounds bounds;  // points, top-left origin
  std::uint32_t number = 0;
  WindowKind kind = WindowKind::systemSettings;
  bool operator==(const SeenWindow&) const = default;
};

// One look: the windows of interest front to back, System Settings' process (its first
// instance), whether it runs, and whether that instance is the active application.
struct Sight {
  std::vector<SeenWindow> windows;
  std::optional<std::int32_t> pid;
  bool running = false;
  bool active = false;
  bool operator==(const Sight&) const = default;
};

struct Held {
  std::mutex mutex;
  Sight sight;
  std::vector<std::uint32_t> brought;
};
inline Held HELD;

inline void bring_prompt_forward(std::uint32_t window) {
  std::lock_guard lock(HELD.mutex);
  HELD.brought.push_back(window);
}

namespace platform {
inline Sight look() {
  std::lock_guard lock(HELD.mutex);
  return HELD.sight;
}
}  // namespace platform

// Tests only: what the next looks see.
inline void set_sight_for_tests(Sight sight) {
  std::lock_guard lock(HELD.mutex);
  HELD.sight = std::move(sight);
}

inline void reset_for_tests(Sight sight = {}) {
  std::lock_guard lock(HELD.mutex);
  HELD.sight = std::move(sight);
  HELD.brought.clear();
}

}  // namespace recorder_core::system_settings
