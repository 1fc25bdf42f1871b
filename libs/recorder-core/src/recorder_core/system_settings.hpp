#pragma once
// Stand-in until setup's permission trips land: the sight of System Settings' prompt windows
// is what tests set, and bringing a prompt forward is only recorded.
#include <cstdint>
#include <mutex>
#include <vector>

namespace recorder_core::system_settings {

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
