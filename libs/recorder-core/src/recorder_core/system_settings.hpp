#pragma once
// Opening System Settings at a pane. Stand-in until settings land: the address is recorded.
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

}  // namespace recorder_core::system_settings
