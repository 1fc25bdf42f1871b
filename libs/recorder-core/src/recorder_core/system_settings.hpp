#pragma once
// Stand-in until setup's permission trips and settings land: the sight of System Settings'
// prompt windows is what tests set, bringing a prompt forward is only recorded, and opening it
// at a pane records the address.
#include <cstdint>
#include <mutex>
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

struct Sight {
  std::vector<std::uint32_t> prompts;  // window numbers of the system's prompts on screen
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

inline void reset_for_tests(Sight sight = {}) {
  std::lock_guard lock(HELD.mutex);
  HELD.sight = std::move(sight);
  HELD.brought.clear();
}

}  // namespace recorder_core::system_settings
