#pragma once
// The finder's workspace on this system, and the two calls of the run card's "open" press.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "recorder_core/journey/find.hpp"

namespace recorder_core::journey::find::platform {

// The capture's running apps and front app, the installed apps, the element desk's windows and
// hit tests, and the pointer of the window server.
class System final : public Desk {
 public:
  std::optional<std::int32_t> frontmost() override;
  std::optional<std::int32_t> running(std::string_view bundle) override;
  bool has(std::string_view bundle) override;
  std::optional<Ax> focused_window(std::int32_t pid) override;
  std::vector<Ax> around_pointer(std::int32_t pid) override;
  void bring_forward(std::string_view bundle) override;
  void open(std::string_view bundle) override;
};

// Main thread only; elsewhere they return at once. Activates the bundle's first running app
// (and reopens it where that app needs it); launches the bundle's app.
void bring_forward(std::string_view bundle);
void open(std::string_view bundle);

}  // namespace recorder_core::journey::find::platform
