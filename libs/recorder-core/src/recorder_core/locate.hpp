#pragma once
// Stand-in until the System Settings locator lands: a finder answers, for the window it is
// pointed at, what a test scripted for that window number, and never walks a window.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.hpp"

namespace recorder_core::locate {

// The System Settings window to search: its frame in global points, the process that owns it,
// its number (a new one restarts the search), and whether a walk may run now.
struct Wanted {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  std::int32_t pid = 0;
  std::int32_t target = 0;
  bool walk = false;
  bool operator==(const Wanted&) const = default;
};

enum class Visibility { visible, scrolled_out, unknown };

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect&) const = default;
};

// The app's row once found: the switch's place, whether it still has to be turned on, a count
// that grows whenever a different element is found, and which of the names matched.
struct Located {
  std::int32_t target = 0;
  Rect rect;
  Visibility visibility = Visibility::unknown;
  bool off = false;
  std::uint64_t changes = 0;
  std::size_t name = 0;
  bool operator==(const Located&) const = default;
};

// What the system shows: here, what tests script.
class System {
 public:
  // From now on a finder pointed at window `target` reports `located` (none: nothing found).
  static void script(std::int32_t target, std::optional<Located> located);
  // Whether the focused element of System Settings is a text input.
  static void set_typing(bool typing);
  static void reset_for_tests();
};

class Finder {
 public:
  // The names to look for, the pane card's watch generation at the start, and the clock.
  Finder(std::vector<std::string> names, std::uint64_t generation, std::shared_ptr<base::clock::Clock> clock);
  ~Finder();
  Finder(const Finder&) = delete;
  Finder& operator=(const Finder&) = delete;

  // Stores what to look at and answers the last result for that same window; none while
  // nothing is wanted.
  std::optional<Located> switch_(const std::optional<Wanted>& wanted);
  // Whether the user is typing into System Settings.
  bool typing() const;

  const std::vector<std::string>& names() const { return names_; }
  std::uint64_t generation() const { return generation_; }

 private:
  std::vector<std::string> names_;
  std::uint64_t generation_;
  std::shared_ptr<std::atomic<bool>> running_;
};

// Tests only: finders alive now.
int finders_for_tests();

}  // namespace recorder_core::locate
