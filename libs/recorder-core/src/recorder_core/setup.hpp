#pragma once
// First-run setup's native side: the marker that keeps setup going across restarts, the setup
// window, keeping a window in front while other applications take the activation, and whether
// setup may finish.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/clock.hpp"
#include "base/names.hpp"
#include "base/seam.hpp"
#include "recorder_core/capture/permissions.hpp"
#include "recorder_core/session/readiness/answer.hpp"
#include "recorder_core/startup.hpp"
#include "shell/app.hpp"

namespace recorder_core::commands {
class Bodies;
}

namespace recorder_core::setup {

inline constexpr std::string_view kMarker = "setup-under-way";

// The marker in the data folder; none without one.
std::optional<std::filesystem::path> under_way_path(const shell::App& app);
// Whether the marker exists.
bool under_way(const shell::App& app);
// Creates the folders and the empty marker file; errors ignored.
void mark_under_way(shell::App& app);
// Removes the marker file; errors ignored.
void clear_under_way(const shell::App& app);

// Shows the setup window, built (and painted) from its entry when absent; Settings instead when
// it has no entry or cannot be built. Makes sure the pane card exists.
void show(shell::App& app);
// Hides the setup window and tells the Dock.
void hide(const shell::App& app);
// Setup's close request only hides it; the marker stays.
void hide_instead_of_closing(const shell::Window& window, const shell::WindowEvent& event);
// Keeps bringing the window labelled `label` in front for 1.5 s, until it is.
void bring_in_front(const shell::App& app, std::string_view label);
void come_forward(shell::App& app);
// One attempt, on the main thread (false elsewhere): true when nothing is left to do.
bool forward_once(shell::App& app, std::string_view label);

// Whether setup may finish, as the small numbers 0, 1 and 2.
enum class Verdict : std::uint8_t { notFinished = 0, needsRestart = 1, finishNow = 2 };
constexpr auto names_of(Verdict) {
  return base::names<Verdict>({{Verdict::notFinished, "notFinished"},
                               {Verdict::needsRestart, "needsRestart"},
                               {Verdict::finishNow, "finishNow"}});
}
inline std::string_view code(Verdict v) { return base::code_of(v); }
// The host's check, both grants, then the readiness latch (which may wait for the capture
// probe: off the main thread).
Verdict may_finish_now(const shell::App& app);
// The same from what each of them answered.
Verdict verdict_of(bool set_up, const capture::permissions::PermissionState& grants,
                   const session::readiness::CaptureReadiness& readiness);

// "finish_setup" and "open_setup".
void register_commands(commands::Bodies& b);

base::Seam<base::clock::Clock>& clock_seam();

}  // namespace recorder_core::setup
