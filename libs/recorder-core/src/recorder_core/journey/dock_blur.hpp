#pragma once
// Blurred backgrounds in the run card's window: one behind the page's dock of buttons, one
// behind the whole page while its enlarged screenshot is open.
#include <optional>

#include "recorder_core/journey/view.hpp"
#include "shell/app.hpp"

namespace recorder_core::journey::dock_blur {

// Main thread: shows, moves or hides the two blurs; `dock` is in the page's coordinates.
void place(const shell::Window& card, const std::optional<Rect>& dock, bool shot_open);

// The corner radii of the screenshot's blur and the dock's.
inline constexpr double kShotRadius = 0;
inline constexpr double kDockRadius = 14;

// Main thread: drops both blurs; the next `place` makes them anew (tests).
void forget();

}  // namespace recorder_core::journey::dock_blur
