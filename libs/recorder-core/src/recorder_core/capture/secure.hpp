#pragma once
// Password fields around a press or in the focused app, found by walking the accessibility
// tree of the windows there, to be blurred in the step's picture.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "base/clock.hpp"
#include "base/seam.hpp"
#include "recorder_core/capture/element.hpp"
#include "recorder_core/capture/element/answer.hpp"

namespace recorder_core::capture::secure {

using element::Ax;

// In global screen points.
struct Fields {
  std::vector<element::Rect> secure;  // the password fields
  std::vector<element::Rect> fields;  // every text-entry field found, password fields too
  bool complete = false;              // every root was walked within its limits

  // Both results together: complete only when both were.
  void extend(const Fields& other);
  bool operator==(const Fields&) const = default;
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

// The windows a walk may start from.
class Screen {
 public:
  virtual ~Screen() = default;
  virtual std::optional<Ax> focused_window(std::int32_t pid) = 0;
  // In the order the application lists them; empty when it gives none.
  virtual std::vector<Ax> windows(std::int32_t pid) = 0;
};
// The process's screen: the system's unless a test put in another.
base::Seam<Screen>& screen_seam();

// The element's rectangle holds the point, right and bottom edges excluded; false unless both
// its position and size read, and for a coordinate that is not a number.
bool lies_under(const Ax& element, double x, double y);

// Each root's walk stops at its own deadline or after this many elements.
inline constexpr std::chrono::milliseconds kRootWalk{150};
inline constexpr unsigned kMostReads = 600;
// Only the pressed app's first windows are tried as roots.
inline constexpr std::size_t kMostWindows = 8;

// What a walk looks through.
struct Sight {
  Screen& screen;
  std::int32_t own_pid;  // this program's windows are never walked
  std::function<std::optional<std::int32_t>()> focused_app;
  base::clock::Clock& clock;
};
// Blocking: every read is bounded by the accessibility messaging timeout.
Fields fields_at(const WalkTarget& what, const Sight& sight);
// Through the process's screen and accessibility desk.
Fields fields_at(const WalkTarget& what);

}  // namespace recorder_core::capture::secure
