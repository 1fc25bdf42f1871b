#pragma once
// App icons on an X11 desktop: a running app's icon from its windows' _NET_WM_ICON, an
// installed one's from its desktop entry's Icon.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "recorder_core/capture/thumbnail/platform.hpp"

namespace recorder_core::capture::windows::platform::x11 {
class Connection;
}

namespace recorder_core::capture::thumbnail::platform::x11 {

// The drawing of the best icon in a _NET_WM_ICON value (width, height, then that many
// non-premultiplied ARGB words, again for each size): the smallest one at least 64 wide, else
// the largest, scaled to 64 × 64. None when the value holds no whole icon.
std::optional<Drawing> drawing_of(std::span<const std::uint32_t> icons);

// `icon_at` takes the path of a desktop entry.
std::shared_ptr<IconSystem> make_icons(std::shared_ptr<windows::platform::x11::Connection> connection);

}  // namespace recorder_core::capture::thumbnail::platform::x11
