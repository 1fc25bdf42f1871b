#pragma once
// One rectangle of a frame to hide while the redactor builds its list, and the passes that
// join and part neighbouring ones.
#include <cstdint>
#include <optional>
#include <vector>

#include "recorder_core/capture/ocr.hpp"
#include "recorder_core/capture/redact.hpp"
#include "recorder_core/capture/sample/values.hpp"

namespace recorder_core::capture::redact {

struct Covering {
  std::vector<sample::Read> reads;  // the real values under it that a sample may replace
  Mark mark;
  // The rows of the text itself, inside the mark; never cut by the separating pass.
  std::uint32_t text_top = 0;
  std::uint32_t text_bottom = 0;

  // The rectangle (frame pixels) widened by the margins on each side, rounded outward and
  // clamped to the frame; none when it is not finite, not positive or off the frame.
  static std::optional<Covering> of(MarkKind kind, const ocr::PixelRect& rect, std::uint32_t width,
                                    std::uint32_t height, double margin_x, double margin_y);
};

// The margins of a text rectangle of that height: a tenth across, a fifth down, at least 1 and 2 px.
struct Margins {
  double x = 1;
  double y = 2;
};
Margins margins_for(double height);

// Joins coverings of one kind that overlap on one row or mostly overlap; the first keeps the
// place of both.
void merge(std::vector<Covering>& coverings);
// Cuts marks of neighbouring rows where they overlap, at the middle, never inside a text band.
void separate(std::vector<Covering>& coverings);

}  // namespace recorder_core::capture::redact

template <>
inline constexpr bool base::log::sensitive<recorder_core::capture::redact::Covering> = true;
