#pragma once
// The step worker: the one thread behind the worker's queue. It turns each press or chord
// into a picture with its gestures for the stage: it leaves out presses on this program's own
// surfaces, takes the screenshot, waits for Screen Recording when the system withholds it,
// and bounds the pixels waiting for the stage.
#include <cstdint>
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

// The visible windows of the app, then the tray icon when its place is known.
std::vector<OwnSurface> own_ui(const shell::App& app);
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

// The worker's handling of one press or typing job (a flush is the pipeline's).
void work(Job job);

}  // namespace recorder_core::capture::step
