#pragma once
// The X11 capture system: display shots by MIT-SHM from the root, window and app shots from
// the windows' Composite pixmaps, answered on a thread of its own.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "recorder_core/capture/screen_capture_kit/platform.hpp"

namespace recorder_core::capture::windows::platform::x11 {
class Connection;
}

namespace recorder_core::capture::screen_capture_kit::platform::x11 {

// The colour a left-out window's place is painted in where no kept window covers it: blue,
// green, red, alpha in memory.
inline constexpr std::uint32_t kDesktopColour = 0xff000000;

// Jobs waiting for the capture thread; one more is answered at once as a failure.
inline constexpr std::size_t kMostQueued = 16;

// The identifier of the app a process runs; none when it has none.
using AppOf = std::function<std::optional<std::string>(std::int32_t pid)>;

std::shared_ptr<ContentSystem> make_system(std::shared_ptr<windows::platform::x11::Connection> connection,
                                           AppOf app_of = {});

}  // namespace recorder_core::capture::screen_capture_kit::platform::x11
