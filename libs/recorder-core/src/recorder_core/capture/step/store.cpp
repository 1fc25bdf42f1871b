#include "recorder_core/capture/step/store.hpp"

#include <algorithm>

#include "recorder_core/capture/step/frame.hpp"

namespace recorder_core::capture::step {

FrameStore::Put FrameStore::put(std::uint64_t at, std::string id, SharedBytes bytes,
                                const std::vector<redact::Mark>* boxes) {
  if (boxes == nullptr) return Put::no_boxes;
  if (at != generation) return Put::stale;
  frames.emplace_back(std::move(id), std::move(bytes));
  while (frames.size() > kFramesKept) frames.pop_front();
  return Put::stored;
}

void FrameStore::forget(std::string_view url) {
  std::erase_if(frames, [&](const auto& entry) { return frame_url(entry.first) == url; });
}

SharedBytes FrameStore::find(std::string_view id) const {
  auto at = std::ranges::find(frames, id, &std::pair<std::string, SharedBytes>::first);
  return at == frames.end() ? nullptr : at->second;
}

}  // namespace recorder_core::capture::step
