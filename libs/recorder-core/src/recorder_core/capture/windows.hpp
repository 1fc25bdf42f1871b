#pragma once
// The window server's list of other processes' windows on screen, front to back, and the
// titles of windows. Every call asks the server afresh and may run on any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "recorder_core/capture/frame/bounds.hpp"
#include "recorder_core/capture/windows/platform.hpp"

namespace recorder_core::capture::windows {

struct Listed {
  std::uint32_t number = 0;
  std::int32_t pid = 0;
  std::int64_t layer = 0;
  frame::DisplayBounds bounds;
  bool operator==(const Listed&) const = default;
};

// This program's process id, capped at the largest i32.
std::int32_t own_pid();

namespace testing {
// From now on `own_pid()` answers `pid` (0: the real one again). Tests make up small pids; a
// test process can have any of them as its own, which would hide that pid's windows and apps.
void pretend_own_pid(std::int32_t pid);
}  // namespace testing

// Other processes' windows on screen, in the server's order; empty when it gives no list.
std::vector<Listed> on_screen();
// The same windows, each with its title.
std::vector<std::pair<Listed, std::optional<std::string>>> titled();
// The title of the window with that number; none when it has none or is not known.
std::optional<std::string> title_of(std::uint32_t number);
// Whether the server still describes a window with that number.
bool exists(std::uint32_t number);

// One entry as a window: number, owner, layer and bounds must all read.
std::optional<Listed> listed(const platform::Entry& entry);
// The entry's title, when it holds text.
std::optional<std::string> title(const platform::Entry& entry);

}  // namespace recorder_core::capture::windows
