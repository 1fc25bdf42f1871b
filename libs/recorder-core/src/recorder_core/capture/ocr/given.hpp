#pragma once
// An in-memory recogniser for the tests of its callers: it answers the lines it was given, or
// a refusal, whatever the picture. A line's boxes are measured at read time for the caller's
// ranges, each character taking an equal share of the line's width.
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "recorder_core/capture/ocr.hpp"

namespace recorder_core::capture::ocr {

struct Shown {
  std::string text;
  PixelRect bounds;
  PixelRect tile;
  std::vector<std::string> alternatives;
};

class Given final : public TextRecognizer {
 public:
  explicit Given(std::vector<Shown> shown) : answer_(std::move(shown)) {}
  explicit Given(Unread refusal) : answer_(std::unexpected(refusal)) {}

  Answer read(Image image, Ranges ranges) const override;
  std::size_t reads() const;

 private:
  std::expected<std::vector<Shown>, Unread> answer_;
  mutable std::mutex mutex_;
  mutable std::size_t reads_ = 0;
};

// The box of a byte range of a text laid out evenly over `bounds`, one share a character;
// none when the range cuts a character.
std::optional<PixelRect> evenly(std::string_view text, pii::Range range, const PixelRect& bounds);

}  // namespace recorder_core::capture::ocr
