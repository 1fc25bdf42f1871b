#pragma once
// Stand-in until first-run setup lands: the marker file, the setup window, and keeping a window
// in front, which is only recorded.
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.hpp"

namespace recorder_core::setup {

inline constexpr std::string_view kMarker = "setup-under-way";

// Whether the marker file exists in the data folder.
bool under_way(const shell::App& app);
// Creates the folders and the empty marker file; errors ignored.
void mark_under_way(shell::App& app);
// Removes the marker file; errors ignored.
void clear_under_way(const shell::App& app);
// Shows the setup window, built from its configuration when absent (Settings without one),
// after making sure the pane card exists.
void show(shell::App& app);
void come_forward(shell::App& app);
// Hides the setup window and tells the Dock.
void hide(const shell::App& app);
void hide_instead_of_closing(const shell::Window& window, const shell::WindowEvent& event);

// Keeps showing the window in front for a while.
void bring_in_front(const shell::App& app, std::string_view label);
// Tests only: the labels brought in front, in order; emptied.
std::vector<std::string> take_brought_in_front_for_tests();

}  // namespace recorder_core::setup
