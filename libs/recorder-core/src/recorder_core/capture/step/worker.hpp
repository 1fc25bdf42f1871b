#pragma once
// The step worker: the one thread behind the worker's queue. It turns each press or chord
// into a picture with its gestures for the stage: it leaves out presses on this program's own
// surfaces, takes the screenshot, waits for Screen Recording when the system withholds it,
// and bounds the pixels waiting for the stage.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "recorder_core/capture/step/pipeline.hpp"
#include "shell/app.hpp"

namespace recorder_core::capture::step {

// One of this program's surfaces on screen, in global points; no number for the tray icon
// or when none could be learned.
struct OwnSurface {
  std::optional<std::uint32_t> window;
  Rect rect;
  bool operator==(const OwnSurface&) const = default;
};

// The visible windows of the app, then the tray icon when its place is known. A window's
// number is asked of the main thread, and waited for, only when `numbered`: a display's shot
// needs the numbers to leave the windows out, a shot of an app or a window does not.
std::vector<OwnSurface> own_ui(const shell::App& app, bool numbered = true);
// Whether the shot of the target in use is a display's, which leaves this program's windows out.
bool shot_leaves_windows_out();
// The numbers of the surfaces that have one, in order.
std::vector<std::uint32_t> own_windows(const std::vector<OwnSurface>& own);
// Main thread: the window server's number of the window; none off the main thread or when
// it is not a window server number.
std::optional<std::uint32_t> window_number(const shell::Window& window);

// Pixel bytes of screenshots that may wait for the stage together.
inline constexpr std::uint64_t kWaitingBudget = 100663296;
// Admits a screenshot of that many pixel bytes into the waiting budget; none when it does not
// fit. One screenshot alone is always admitted.
std::optional<Budget> admit(std::uint64_t bytes);

// How long the worker waits for Screen Recording, and how often it asks.
inline constexpr base::clock::Duration kPermissionWait = std::chrono::seconds(60);
inline constexpr base::clock::Duration kPermissionPoll = std::chrono::milliseconds(250);

// The point lies in the rectangle: left edge included, right edge not; likewise downwards.
bool inside(const Rect& r, double x, double y);

// Waits while the system withholds screenshots, for the job's generation: a grant gives the
// shot of `grab_again`; a stop or 60 s without a grant give up screen capture for the recording.
Shot wait_for_permission(const shell::App& app, std::uint64_t job_generation, Shot shot, const Services& s,
                         const std::function<Shot()>& grab_again);
// A screenshot at the point, waiting for the permission when the system refuses or times out;
// `NotAllowed` at once once screen capture was given up. `hints` are taken again after a wait.
Shot shot_at(const shell::App& app, std::uint64_t job_generation, const Services& s,
             const std::function<frame::Hints()>& hints, const frame::Hints& first_hints, double x, double y);
// The shot goes into the picture with its pixels admitted to the budget, else as behind.
void admit_shot(Picture& picture, Shot shot);
// The field's first reading found a password field.
bool typed_a_password(const typing::Field& field);

// The worker's handling of one press or typing job (a flush is the pipeline's).
void work(Job job);

}  // namespace recorder_core::capture::step
