#include "recorder_core/session/text_search.hpp"

#include <algorithm>

#include "base/unicode.hpp"
#include "recorder_core/capture/frame.hpp"
#include "recorder_core/session/draft.hpp"
#include "recorder_core/session/store/filing.hpp"
#include "recorder_core/session/store/layout.hpp"

namespace recorder_core::session::text_search {

namespace {

using capture::geometry::PctRect;
using capture::ocr::PixelRect;

// A text already covered by at least this share of its place is not offered again.
constexpr double kCoveredShare = 0.8;
constexpr double kGrowth = 2;

double overlap(const Mark& m, double left, double top, double right, double bottom) {
  const double w = std::min(right, double(m.x) + m.width) - std::max(left, double(m.x));
  const double h = std::min(bottom, double(m.y) + m.height) - std::max(top, double(m.y));
  return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

const base::json::Fields<FoundBox>& json_fields(std::type_identity<FoundBox>) {
  static const base::json::Fields<FoundBox> kFields{
      "FoundBox", {base::json::field("seq", &FoundBox::seq), base::json::field("area", &FoundBox::area)}};
  return kFields;
}

std::vector<capture::pii::Range> words(std::string_view text) {
  std::vector<capture::pii::Range> out;
  for (std::string_view word : base::unicode::split_white_space(text)) {
    const auto start = static_cast<std::size_t>(word.data() - text.data());
    out.push_back({start, start + word.size()});
  }
  return out;
}

std::vector<Word> worded(const capture::ocr::Line& line) {
  std::vector<Word> out;
  const auto ranges = words(line.text);
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const auto& r = ranges[i];
    const bool boxed = i < line.boxes.size() && line.boxes[i];
    out.push_back({line.text.substr(r.start, r.end - r.start), boxed ? *line.boxes[i] : line.bounds});
  }
  return out;
}

std::optional<Needle> needles_under(const Mark& box, const capture::ocr::Line& line) {
  const std::vector<Word> all = worded(line);
  std::optional<std::size_t> first;
  std::size_t last = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const PixelRect& b = all[i].box;
    const double cx = b.x + b.width / 2;
    const double cy = b.y + b.height / 2;
    const bool inside = box.x <= cx && cx <= double(box.x) + box.width && box.y <= cy &&
                        cy <= double(box.y) + box.height;
    if (!inside) continue;
    if (!first) first = i;
    last = i;
  }
  if (!first) return std::nullopt;
  Needle needle;
  for (std::size_t i = *first; i <= last; ++i) needle.words.push_back(all[i].text);
  return needle;
}

std::vector<PctRect> found_in(const std::vector<capture::ocr::Line>& lines, const std::vector<Needle>& needles,
                              std::uint32_t width, std::uint32_t height, const std::vector<Mark>& hand_boxes) {
  std::vector<PctRect> out;
  const double w = width;
  const double h = height;
  const double w_share = width == 0 ? 1 : w;
  const double h_share = height == 0 ? 1 : h;
  for (const auto& line : lines) {
    const std::vector<Word> all = worded(line);
    for (const Needle& needle : needles) {
      const std::size_t n = needle.words.size();
      if (n == 0 || n > all.size()) continue;
      for (std::size_t s = 0; s + n <= all.size(); ++s) {
        bool same = true;
        for (std::size_t k = 0; k < n && same; ++k) same = all[s + k].text == needle.words[k];
        if (!same) continue;
        double left = all[s].box.x, top = all[s].box.y;
        double right = left + all[s].box.width, bottom = top + all[s].box.height;
        for (std::size_t k = 1; k < n; ++k) {
          const PixelRect& b = all[s + k].box;
          left = std::min(left, b.x);
          top = std::min(top, b.y);
          right = std::max(right, b.x + b.width);
          bottom = std::max(bottom, b.y + b.height);
        }
        left = std::max(0.0, left - kGrowth);
        top = std::max(0.0, top - kGrowth);
        right = std::min(w, right + kGrowth);
        bottom = std::min(h, bottom + kGrowth);
        if (right <= left || bottom <= top) continue;
        const double area = (right - left) * (bottom - top);
        const bool covered = std::any_of(hand_boxes.begin(), hand_boxes.end(), [&](const Mark& m) {
          return overlap(m, left, top, right, bottom) / area >= kCoveredShare;
        });
        if (covered) continue;
        out.push_back({left * 100 / w_share, top * 100 / h_share, (right - left) * 100 / w_share,
                       (bottom - top) * 100 / h_share});
      }
    }
  }
  return out;
}

std::optional<std::vector<capture::ocr::Line>> read_base_text(const std::filesystem::path& folder,
                                                              const std::filesystem::path& base,
                                                              const capture::step::FrameRef& frame,
                                                              const capture::ocr::TextRecognizer& recognizer) {
  std::optional<std::string> bytes = store::read_base(folder, base);
  if (!bytes) return std::nullopt;
  const std::span<const std::uint8_t> webp(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
  const capture::frame::DisplayBounds bounds{frame.area.x, frame.area.y, frame.area.width, frame.area.height};
  auto decoded =
      capture::frame::Grabbed::decoded(webp, frame.pixel_width, frame.pixel_height, bounds, frame.scale);
  if (!decoded) return std::nullopt;
  auto lines = recognizer.read({decoded->pixels, decoded->width, decoded->height}, words);
  if (!lines) return std::nullopt;
  return std::move(*lines);
}

std::optional<std::vector<FoundBox>> everywhere(std::uint64_t source_seq, const Mark& box,
                                                const std::vector<ToSearch>& steps,
                                                const std::filesystem::path& folder,
                                                const capture::ocr::TextRecognizer& recognizer) {
  auto source = std::find_if(steps.begin(), steps.end(),
                             [&](const ToSearch& s) { return s.searched.seq == source_seq; });
  if (source == steps.end()) return std::nullopt;
  auto lines = read_base_text(folder, source->base, source->frame, recognizer);
  if (!lines) return std::nullopt;
  std::vector<Needle> needles;
  for (const auto& line : *lines)
    if (auto needle = needles_under(box, line)) needles.push_back(std::move(*needle));
  if (needles.empty()) return std::nullopt;
  std::vector<FoundBox> out;
  for (const ToSearch& step : steps) {
    // The source's base frame was just read: the same bytes read the same way.
    const bool is_source = &step == &*source;
    auto read = is_source ? std::optional(std::move(*lines)) : read_base_text(folder, step.base, step.frame, recognizer);
    if (!read) continue;
    const Searched& s = step.searched;
    for (const PctRect& area : found_in(*read, needles, s.pixel_width, s.pixel_height, s.hand_boxes))
      out.push_back({s.seq, area});
  }
  return out;
}

}  // namespace recorder_core::session::text_search

namespace recorder_core::session::draft {

std::vector<text_search::ToSearch> Draft::to_search() const {
  std::vector<text_search::ToSearch> out;
  for (const DraftStep& step : steps) {
    if (!step.frame.boxes) continue;
    std::optional<std::filesystem::path> base = store::base_of(step.frame_file);
    if (!base) continue;
    text_search::Searched searched{{}, step.seq, step.frame.pixel_width, step.frame.pixel_height};
    for (const auto& mark : *step.frame.boxes)
      if (mark.kind == capture::redact::MarkKind::byHand) searched.hand_boxes.push_back(mark);
    out.push_back({std::move(searched), std::move(*base), step.frame});
  }
  return out;
}

}  // namespace recorder_core::session::draft
