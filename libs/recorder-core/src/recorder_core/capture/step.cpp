#include "recorder_core/capture/step.hpp"

#include <atomic>

namespace recorder_core::capture::step {

namespace {

std::atomic<std::uint64_t>& discards() {
  static std::atomic<std::uint64_t> count{0};
  return count;
}

}  // namespace

void discard_frames() { discards().fetch_add(1); }

std::uint64_t discard_frames_calls() { return discards().load(); }

}  // namespace recorder_core::capture::step
