// Boxes drawn by hand: planning a covering, making it from the base frame, and pointing the
// step at it.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>
#include <utility>

#include "base/log.hpp"
#include "recorder_core/capture/step.hpp"
#include "recorder_core/schemes.hpp"
#include "recorder_core/session/draft.hpp"
#include "recorder_core/session/draft/painter.hpp"
#include "recorder_core/session/recording/coverings.hpp"
#include "recorder_core/session/store/filing.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "recorder_core/session/store/recording.hpp"

namespace recorder_core::session::draft {

namespace {

using capture::redact::Mark;
using capture::redact::MarkKind;

double clamped(double v) { return std::min(100.0, std::max(0.0, v)); }

std::uint32_t as_u32(double v) {
  constexpr double kMost = std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(std::min(kMost, std::max(0.0, v)));
}

std::vector<Mark> hand_boxes_of(const capture::step::FrameRef& frame) {
  std::vector<Mark> out;
  for (const Mark& mark : *frame.boxes)
    if (mark.kind == MarkKind::byHand) out.push_back(mark);
  return out;
}

}  // namespace

std::expected<capture::redact::Covered, capture::frame::CaptureError> Painter::cover(
    std::span<const std::uint8_t> stored, const capture::step::FrameRef& frame,
    std::span<const capture::redact::Mark> by_hand, std::string url) const {
  return capture::redact::cover(stored, frame, by_hand, std::move(url));
}

base::Seam<Painter>& painter_seam() {
  static base::Seam<Painter> seam([] { return std::make_shared<Painter>(); });
  return seam;
}

std::optional<Mark> mark_of(const capture::geometry::PctRect& area, std::uint32_t width, std::uint32_t height) {
  if (!std::isfinite(area.x) || !std::isfinite(area.y) || !std::isfinite(area.width) ||
      !std::isfinite(area.height))
    return std::nullopt;
  const double w = width;
  const double h = height;
  const double left = std::floor(clamped(area.x) * w / 100);
  const double top = std::floor(clamped(area.y) * h / 100);
  const double right = std::ceil(clamped(area.x + area.width) * w / 100);
  const double bottom = std::ceil(clamped(area.y + area.height) * h / 100);
  if (!(right > left && bottom > top)) return std::nullopt;
  Mark mark;
  mark.kind = MarkKind::byHand;
  mark.x = as_u32(left);
  mark.y = as_u32(top);
  mark.width = as_u32(right - left);
  mark.height = as_u32(bottom - top);
  return mark;
}

std::expected<Covering, DraftError> Draft::covering(std::string_view url, const recording::BoxEdit& edit) const {
  auto found = std::find_if(steps.begin(), steps.end(), [&](const DraftStep& s) { return s.frame.url == url; });
  if (found == steps.end()) return std::unexpected(DraftError::noSuchStep);
  if (!found->frame.boxes) return std::unexpected(DraftError::frameNotCovered);
  std::vector<Mark> hand = hand_boxes_of(found->frame);
  const std::uint32_t w = found->frame.pixel_width;
  const std::uint32_t h = found->frame.pixel_height;
  using E = recording::BoxEdit;
  if (const auto* cover = std::get_if<E::Cover>(&edit.how)) {
    if (hand.size() >= kMostHandBoxes) return std::unexpected(DraftError::tooManyBoxes);
    std::optional<Mark> mark = mark_of(cover->area, w, h);
    if (!mark) return std::unexpected(DraftError::noSuchBox);
    hand.push_back(*mark);
  } else if (const auto* uncover = std::get_if<E::Uncover>(&edit.how)) {
    if (uncover->at >= hand.size()) return std::unexpected(DraftError::noSuchBox);
    hand.erase(hand.begin() + static_cast<std::ptrdiff_t>(uncover->at));
  } else {
    const auto& reshape = std::get<E::Reshape>(edit.how);
    std::optional<Mark> mark = mark_of(reshape.area, w, h);
    if (!mark || reshape.at >= hand.size()) return std::unexpected(DraftError::noSuchBox);
    hand[static_cast<std::size_t>(reshape.at)] = *mark;
  }
  std::optional<std::filesystem::path> base = store::base_of(found->frame_file);
  std::optional<std::uint32_t> shown = store::coverings_of(found->frame_file);
  if (!base || !shown || *shown == std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(DraftError::frameNotCovered);
  return Covering{folder, std::string(url), found->frame, std::move(*base), std::move(hand), *shown + 1};
}

std::expected<capture::redact::Covered, DraftError> Covering::fill() const {
  std::string url = std::string(schemes::kFrame) + "://localhost/" + store::random_id();
  std::string bytes;
  if (!hand_boxes.empty()) {
    std::optional<std::string> read = store::read_base(folder, base);
    if (!read) return std::unexpected(DraftError::frameNotCovered);
    bytes = std::move(*read);
  }
  const std::span<const std::uint8_t> stored(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  auto covered = painter_seam().get()->cover(stored, frame, hand_boxes, std::move(url));
  if (!covered) {
    base::log::warning("a covering could not be made: {}", capture::frame::code(covered.error()));
    return std::unexpected(DraftError::frameNotCovered);
  }
  return std::move(*covered);
}

std::expected<std::optional<std::filesystem::path>, DraftError> Draft::cover(const Covering& plan,
                                                                            capture::redact::Covered covered,
                                                                            store::SessionStore& store) {
  auto found =
      std::find_if(steps.begin(), steps.end(), [&](const DraftStep& s) { return s.frame.url == plan.url; });
  if (found == steps.end()) return std::unexpected(DraftError::noSuchStep);
  std::filesystem::path fresh;
  if (!covered.picture) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(plan.base, error)))
      return std::unexpected(DraftError::frameNotCovered);
    fresh = plan.base;
  } else {
    const std::string_view picture(reinterpret_cast<const char*>(covered.picture->data()),
                                   covered.picture->size());
    auto written = store.write_covering(plan.base, plan.first_number, picture);
    if (!written) {
      base::log::warning("a covering could not be written: {}", written.error().message());
      return std::unexpected(DraftError::frameNotCovered);
    }
    if (!*written) return std::unexpected(DraftError::nothingToEdit);
    fresh = std::move(**written);
  }
  std::filesystem::path old = std::exchange(found->frame_file, fresh);
  const std::string old_url = std::exchange(found->frame, std::move(covered.frame)).url;
  // The old URL must not keep serving the picture from before the boxes changed.
  capture::step::moved_frame(old_url);
  if (store::same_path(old, fresh)) return std::nullopt;
  return old;
}

}  // namespace recorder_core::session::draft
