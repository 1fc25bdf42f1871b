#pragma once
// Text recognised in a picture: lines with their rectangles in that picture's pixels, and the
// recogniser that reads them on one worker thread of its own.
#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/log.hpp"
#include "base/names.hpp"
#include "recorder_core/capture/pii/found.hpp"

namespace recorder_core::capture::ocr {

// Top-left corner and size in pixels, y growing downwards; fractional.
struct PixelRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const PixelRect&) const = default;
};

// One reading of a line: its text and one optional box per range the caller asked for.
struct Reading {
  std::string text;
  std::vector<std::optional<PixelRect>> boxes;
  bool operator==(const Reading&) const = default;
};

struct Line {
  std::string text;  // the best candidate
  std::vector<std::optional<PixelRect>> boxes;
  std::vector<std::pair<std::string, std::vector<std::optional<PixelRect>>>> alternatives;
  PixelRect bounds;
  PixelRect tile;  // the region of the picture the line was read in

  // The main reading first, then each alternative in the recogniser's order.
  std::vector<Reading> readings() const;
  // The same line with every rectangle scaled: x and width by sx, y and height by sy.
  Line scaled(double sx, double sy) const;
  bool operator==(const Line&) const = default;
};

// Why a read gave no lines.
enum class Unread : std::uint8_t {
  TimedOut,     // the worker did not answer before the caller's deadline
  Unreachable,  // the question was never queued (the queue stayed full), or the worker is gone
  Failed,       // no picture could be made, or the recogniser failed for it
};
constexpr auto names_of(Unread) {
  return base::names<Unread>(
      {{Unread::TimedOut, "TimedOut"}, {Unread::Unreachable, "Unreachable"}, {Unread::Failed, "Failed"}});
}
inline std::string_view code(Unread u) { return base::code_of(u); }

// A picture to read: RGBA, 4 bytes a pixel, rows packed, top row first.
struct Image {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The byte ranges of a recognised text whose boxes the caller wants.
using Ranges = std::vector<pii::Range> (*)(std::string_view text);
using Answer = std::expected<std::vector<Line>, Unread>;

class TextRecognizer {
 public:
  virtual ~TextRecognizer() = default;
  // The lines in tile order, each tile's in the recogniser's order. Blocks until the answer
  // or the caller's deadline.
  virtual Answer read(Image image, Ranges ranges) const = 0;
};

// The regions a picture of that size is read in, row by row from the top: at most
// 1280 × 800 each, neighbours overlapping by at least 360 px across and 80 px down.
std::vector<PixelRect> tiles(std::uint32_t width, std::uint32_t height);

// Set once the worker answered any question with lines (none counts); never cleared. Read
// without a lock: a stale read only picks the longer deadline.
inline std::atomic<bool> WARMED{false};

// Queues one read of a blank picture unless recognition already succeeded; never blocks.
void warm_up();

// The process's recogniser, over the Tesseract engine on the shared worker.
class Recognizer final : public TextRecognizer {
 public:
  Answer read(Image image, Ranges ranges) const override;
};
inline const Recognizer RECOGNIZER;

}  // namespace recorder_core::capture::ocr

// Recognised text is what the user recorded.
template <>
inline constexpr bool base::log::sensitive<recorder_core::capture::ocr::Reading> = true;
template <>
inline constexpr bool base::log::sensitive<recorder_core::capture::ocr::Line> = true;
