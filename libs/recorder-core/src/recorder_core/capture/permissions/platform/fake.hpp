#pragma once
// Grants held in memory: settable answers and counted requests.
#include <atomic>

#include "recorder_core/capture/permissions/platform/grants.hpp"

namespace recorder_core::capture::permissions::platform {

class FakeGrants final : public Grants {
 public:
  std::atomic<bool> screen{true};
  std::atomic<bool> trusted{true};
  std::atomic<std::uint32_t> version{26};
  std::atomic<int> screen_requests{0};
  std::atomic<int> accessibility_prompts{0};

  bool screen_recording() override { return screen; }
  bool accessibility() override { return trusted; }
  void request_screen_recording() override { ++screen_requests; }
  void prompt_accessibility() override { ++accessibility_prompts; }
  std::uint32_t os_major_version() override { return version; }
};

}  // namespace recorder_core::capture::permissions::platform
