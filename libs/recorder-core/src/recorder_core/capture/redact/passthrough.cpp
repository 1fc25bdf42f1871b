// Stand-in until the redactor lands: the frame passes through unread and unmarked.
#include "recorder_core/capture/redact/redacted.hpp"

namespace recorder_core::capture::redact {

std::expected<Redacted, ocr::Unread> redact(frame::Grabbed grabbed, std::span<const element::Rect> passwords,
                                           unblurred::Unblurred switches, std::optional<sample::Samples> samples,
                                           const ocr::TextRecognizer& recognizer) {
  (void)passwords;
  (void)samples;
  (void)recognizer;
  return Redacted{std::move(grabbed), {}, {}, switches};
}

}  // namespace recorder_core::capture::redact
