#include "recorder_core/capture/ocr/given.hpp"

#include "recorder_core/capture/ocr/service.hpp"

namespace recorder_core::capture::ocr {

namespace {
std::vector<std::optional<PixelRect>> boxes_for(const std::string& text, const PixelRect& bounds, Ranges ranges) {
  std::vector<std::optional<PixelRect>> out;
  if (ranges == nullptr) return out;
  for (const auto& r : ranges(text)) out.push_back(evenly(text, r, bounds));
  return out;
}
}  // namespace

std::optional<PixelRect> evenly(std::string_view text, pii::Range range, const PixelRect& bounds) {
  auto span = utf16_span(text, range);
  auto all = utf16_span(text, {0, text.size()});
  if (!span || !all || all->second == 0) return std::nullopt;
  const double share = bounds.width / static_cast<double>(all->second);
  return PixelRect{bounds.x + share * static_cast<double>(span->first), bounds.y,
                   share * static_cast<double>(span->second), bounds.height};
}

Answer Given::read(Image image, Ranges ranges) const {
  (void)image;
  {
    std::lock_guard lock(mutex_);
    ++reads_;
  }
  if (!answer_) return std::unexpected(answer_.error());
  std::vector<Line> lines;
  for (const auto& shown : *answer_) {
    Line line{.text = shown.text, .boxes = boxes_for(shown.text, shown.bounds, ranges), .bounds = shown.bounds,
              .tile = shown.tile};
    for (const auto& alt : shown.alternatives) {
      auto boxes = boxes_for(alt, shown.bounds, ranges);
      if (!boxes.empty()) line.alternatives.emplace_back(alt, std::move(boxes));
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::size_t Given::reads() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

}  // namespace recorder_core::capture::ocr
