#pragma once
// Stand-in until first-run setup lands: the marker file and the setup window.
#include "shell/app.hpp"

namespace recorder_core::setup {

inline constexpr std::string_view kMarker = "setup-under-way";

// Whether the marker file exists in the data folder.
bool under_way(const shell::App& app);
// Creates the folders and the empty marker file; errors ignored.
void mark_under_way(shell::App& app);
// Removes the marker file; errors ignored.
void clear_under_way(const shell::App& app);
// Shows the setup window, built from its configuration when absent (Settings without one).
void show(shell::App& app);
void come_forward(shell::App& app);
// Brings a shown window in front: one attempt, on the main thread.
void bring_in_front(const shell::App& app, std::string_view label);
// Hides the setup window and tells the Dock.
void hide(const shell::App& app);
void hide_instead_of_closing(const shell::Window& window, const shell::WindowEvent& event);

}  // namespace recorder_core::setup
