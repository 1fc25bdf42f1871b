#pragma once
// The screen a walk starts from, over the accessibility desk.
#include "recorder_core/capture/secure.hpp"

namespace recorder_core::capture::secure::platform {

// Each application's element answers within a quarter second, or not at all.
class System final : public Screen {
 public:
  std::optional<Ax> focused_window(std::int32_t pid) override;
  std::vector<Ax> windows(std::int32_t pid) override;
};

}  // namespace recorder_core::capture::secure::platform
