#pragma once
// Password fields found around a press or in the focused app, to be blurred in its picture.
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "recorder_core/capture/element.hpp"

namespace recorder_core::capture::secure {

// In global screen points.
struct Fields {
  std::vector<element::Rect> rects;   // the password fields
  std::vector<element::Rect> fields;  // every field the walk collected, password fields too
  bool complete = false;              // every walk of the step finished
};

// The fields under a press, with the keyboard's app when typing is watched.
struct AtPress {
  std::optional<std::int32_t> keyboard;
  std::optional<std::int32_t> pid;
  double x = 0;
  double y = 0;
};
// The fields of the app in front.
struct FocusedApp {
  std::optional<std::int32_t> pid;
};
using WalkTarget = std::variant<AtPress, FocusedApp>;

// Stand-in until the secure-field walker lands: no field is found.
inline Fields fields_at(const WalkTarget& what) {
  (void)what;
  return {};
}

}  // namespace recorder_core::capture::secure
