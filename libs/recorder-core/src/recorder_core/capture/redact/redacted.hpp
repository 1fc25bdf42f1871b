#pragma once
// A grabbed frame with its redaction blurred in, on its way to becoming a step's picture, and
// the review's re-covering of a stored picture.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "recorder_core/capture/element.hpp"
#include "recorder_core/capture/frame.hpp"
#include "recorder_core/capture/ocr.hpp"
#include "recorder_core/capture/redact.hpp"
#include "recorder_core/capture/redact/text.hpp"
#include "recorder_core/capture/sample/values.hpp"
#include "recorder_core/capture/step/frame.hpp"
#include "recorder_core/capture/unblurred.hpp"

namespace recorder_core::capture::redact {

struct Redacted {
  frame::Grabbed frame;           // its pixels redacted
  std::vector<Mark> marks;        // one per covering, in the frame's pixels
  std::vector<ocr::Line> lines;   // in the frame's pixels
  unblurred::Unblurred unblurred;  // the switches in force for this frame

  // Moves the lines out, with copies of the marks and of the frame's facts.
  Text take_text();
  // Padded by `Grabbed::padded_to`; the marks move with the picture, the lines are dropped.
  Redacted padded_to(std::optional<frame::PixelSize> target) &&;
  // The WebP frame, the marks as its boxes.
  std::expected<frame::Frame, frame::CaptureError> encode() &&;
};

// The text of a grabbed frame, in its pixels. The reading never looks at the password fields,
// so it can run while they are still being found.
ocr::Answer read_text(const frame::Grabbed& grabbed, const ocr::TextRecognizer& recognizer);

// One grabbed frame, with the lines read of it, searched and blurred. Any failure is
// `Unread::Failed`, never a partly redacted frame.
std::expected<Redacted, ocr::Unread> redact(frame::Grabbed grabbed, std::vector<ocr::Line> lines,
                                           std::span<const element::Rect> passwords, unblurred::Unblurred switches,
                                           std::optional<sample::Samples> samples);

// Both in one: a failed reading is passed through.
std::expected<Redacted, ocr::Unread> redact(frame::Grabbed grabbed, std::span<const element::Rect> passwords,
                                           unblurred::Unblurred switches, std::optional<sample::Samples> samples,
                                           const ocr::TextRecognizer& recognizer);

struct Covered {
  step::FrameRef frame;                             // the new URL and boxes
  std::optional<std::vector<std::uint8_t>> picture;  // none when no hand box was given
};
// A stored picture re-covered with the boxes drawn by hand in review.
std::expected<Covered, frame::CaptureError> cover(std::span<const std::uint8_t> stored, const step::FrameRef& frame,
                                                  std::span<const Mark> by_hand, std::string url);

}  // namespace recorder_core::capture::redact

template <>
inline constexpr bool base::log::sensitive<recorder_core::capture::redact::Redacted> = true;
