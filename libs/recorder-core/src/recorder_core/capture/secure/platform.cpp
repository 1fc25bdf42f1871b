#include "recorder_core/capture/secure/platform.hpp"

#include <array>
#include <string_view>

#include "recorder_core/capture/element/platform.hpp"

namespace recorder_core::capture::secure::platform {

namespace {

element::Answer of_app(std::int32_t pid, std::string_view name) {
  auto app = element::platform::application(pid);
  if (!app) return element::Missing{};
  return element::ask(*app, std::array<std::string_view, 1>{name})[0];
}

}  // namespace

std::optional<Ax> System::focused_window(std::int32_t pid) { return element::element_of(of_app(pid, "AXFocusedWindow")); }

std::vector<Ax> System::windows(std::int32_t pid) {
  const auto answer = of_app(pid, "AXWindows");
  const auto* windows = element::elements_of(answer);
  return windows ? *windows : std::vector<Ax>{};
}

}  // namespace recorder_core::capture::secure::platform
