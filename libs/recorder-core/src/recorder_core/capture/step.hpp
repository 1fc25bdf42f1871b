#pragma once
// The frames of the recording: their form on the pages, forgetting and discarding them, and
// serving them; the pipeline's flag and clock the session reads.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/json_fields.hpp"
#include "recorder_core/capture/geometry.hpp"
#include "recorder_core/capture/step/captured.hpp"
#include "recorder_core/capture/step/frame.hpp"
#include "shell/app.hpp"

namespace recorder_core::capture::step {

// A frame as it crosses to the pages: the boxes drawn by hand, in percent of the frame.
struct Crossing {
  std::string url;
  std::vector<geometry::PctRect> boxes;
  double scale = 1;
  std::uint32_t pixelWidth = 0;
  std::uint32_t pixelHeight = 0;

  static Crossing of(const FrameRef& frame);
  bool operator==(const Crossing&) const = default;
};
// "url", "pixelWidth", "pixelHeight", "scale" (null when not finite), "boxes".
const base::json::Fields<Crossing>& json_fields(std::type_identity<Crossing>);

// The step worker waits for the system to allow screenshots.
inline std::atomic<bool> ASKING{false};

// A stop drains the pipeline with this set.
inline std::atomic<bool> DRAINING{false};
// Blocks until the clicks and typing already taken have been recorded, at most 3 seconds.
void drain_captures();
// Tests: work that stands for captures still in flight, run first by each drain; empty for none.
void set_drain_hook(std::function<void()> hook);

// The wall clock in milliseconds since the Unix epoch; 0 when it reads before it.
std::uint64_t now_ms();

// Drops the frames kept in memory under the URL. Stand-in until the frame store lands: no
// frame is kept, so the call is only logged.
void forget_frame(std::string_view url);

// Empties the in-memory frames of the recording and starts a new generation, voiding work
// still under way. Until the frame store lands there are no frames to empty.
void discard_frames();
// How often discard_frames ran in this process (tests).
std::uint64_t discard_frames_calls();

// Stand-in until capture lands: no frames to serve yet.
inline shell::Response serve_frame(shell::App& app, const shell::Request& request) {
  (void)app, (void)request;
  return shell::Response{404, {}, {}};
}

}  // namespace recorder_core::capture::step
