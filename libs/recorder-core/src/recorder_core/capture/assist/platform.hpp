#pragma once
// The switches and the focus over the accessibility desk.
#include <cstdint>
#include <optional>

#include "recorder_core/capture/assist.hpp"
#include "recorder_core/capture/element/platform.hpp"

namespace recorder_core::capture::assist::platform {

using element::platform::Ax;

class AxSwitches final : public Switches {
 public:
  bool is_chromium(std::int32_t pid) override;
  bool set(std::int32_t pid, std::string_view name, bool value) override;
  On is_on(std::int32_t pid, std::string_view name) override;
  bool focus_is_typing(std::int32_t pid) override;
  std::int32_t own_pid() override;
  base::clock::Clock& clock() override;
};

// The app with the system-wide focus.
std::optional<std::int32_t> focused_app();
std::optional<Ax> focused_element(const Ax& element);
// The app's focused element takes typing; false when it has none.
bool focus_is_typing(std::int32_t pid);

}  // namespace recorder_core::capture::assist::platform
