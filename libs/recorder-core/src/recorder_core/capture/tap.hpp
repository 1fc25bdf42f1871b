#pragma once
// The event tap that a recording switches on and off, and the click point a step carries.
#include <type_traits>

#include "base/json_fields.hpp"

namespace recorder_core::capture::tap {

// A click point, in global screen points.
struct ClickPayload {
  double x = 0;
  double y = 0;
  bool operator==(const ClickPayload&) const = default;
};
// "x", "y", each null when not finite.
const base::json::Fields<ClickPayload>& json_fields(std::type_identity<ClickPayload>);

// Removes the event tap; harmless when there is none. Stand-in until the event tap lands:
// there is no tap to remove, so the call is only logged.
void uninstall();

}  // namespace recorder_core::capture::tap
