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

// Drop the frame kept in memory under the url: a step's frame was replaced or left the
// session's keeping, or its picture changed (a covering was drawn on it).
void forget_frame(std::string_view url);
void moved_frame(std::string_view url);

// Empties the in-memory frames of the recording, starts a new generation (voiding work still
// under way) and forgets the recording's frame size.
void discard_frames();

// A "qxframe" request: the frame from memory, else from its file in the recording folder.
shell::Response serve_frame(shell::App& app, const shell::Request& request);

// The step's JSON: its geometry and words flat in it, its frame as it crosses to the pages.
base::json::Ordered to_json(const CapturedStep& step);

}  // namespace recorder_core::capture::step
