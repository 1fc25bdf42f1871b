#pragma once
// The last few frames of the recording in memory, the recording's generation and its frame
// size, behind FRAMES.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "recorder_core/capture/frame.hpp"
#include "recorder_core/capture/redact.hpp"

namespace recorder_core::capture::step {

// WebP bytes shared by the store and the step handed to the session.
using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

inline std::string_view view_of(const SharedBytes& bytes) {
  return {reinterpret_cast<const char*>(bytes->data()), bytes->size()};
}

// Frames held in memory; older ones are served from the recording folder.
inline constexpr std::size_t kFramesKept = 3;

struct FrameStore {
  std::deque<std::pair<std::string, SharedBytes>> frames;  // (id, bytes), oldest first
  std::uint64_t generation = 0;                            // advanced by discard_frames
  std::optional<frame::PixelSize> size;                    // fixed by the generation's first frame

  enum class Put : std::uint8_t { stored = 0, stale = 1, no_boxes = 2 };
  // A frame without boxes was never redacted and is never kept; neither is one of an older
  // generation.
  Put put(std::uint64_t generation, std::string id, SharedBytes bytes, const std::vector<redact::Mark>* boxes);
  // Drops the frame with that url; a bare id names none.
  void forget(std::string_view url);
  // A copy of the bytes held for the id, matched byte for byte.
  SharedBytes find(std::string_view id) const;
};

struct Frames {
  std::mutex mutex;
  FrameStore store;
};
inline Frames FRAMES;

}  // namespace recorder_core::capture::step
