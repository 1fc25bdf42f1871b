#pragma once
// The pixel work of a covering behind a seam, so that tests can make it fail or wait.
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "base/seam.hpp"
#include "recorder_core/capture/redact/redacted.hpp"

namespace recorder_core::session::draft {

class Painter {
 public:
  virtual ~Painter() = default;
  // `capture::redact::cover` unless a test replaces it.
  virtual std::expected<capture::redact::Covered, capture::frame::CaptureError> cover(
      std::span<const std::uint8_t> stored, const capture::step::FrameRef& frame,
      std::span<const capture::redact::Mark> by_hand, std::string url) const;
};
base::Seam<Painter>& painter_seam();

}  // namespace recorder_core::session::draft
