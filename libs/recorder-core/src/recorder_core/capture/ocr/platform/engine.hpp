#pragma once
// The text recogniser the worker drives: it reads the tiles of one picture and answers, per
// tile, its observations with their candidates. One engine lives on the worker thread alone.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "recorder_core/capture/ocr.hpp"

namespace recorder_core::capture::ocr::platform {

// The caller's pixels, copied: the worker may still read them after the caller gave up.
struct Picture {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
// None for a zero side, a size that overflows, or fewer bytes than width × 4 × height.
std::optional<Picture> image_of(Image image);

// A box in its tile, each side a fraction of the tile's, origin at the tile's bottom left.
struct Normalised {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Normalised&) const = default;
};

struct Candidate {
  std::string text;
  // The box of the characters [location, location + length) of `text`, counted in UTF-16
  // units; none when the engine has none.
  std::function<std::optional<Normalised>(std::size_t location, std::size_t length)> box_of;
};

// The readings a line is given at most: the best and two runners-up.
inline constexpr std::size_t kCandidates = 3;

struct Observation {
  Normalised box;
  std::vector<Candidate> candidates;  // best first
};

// A line's next readings after its best, when the engine weighs each glyph's choices alone:
// each runner-up reading takes one glyph's other choice, and the smaller the fall from that
// glyph's best confidence, the better the reading (earlier glyphs and choices win ties). Two
// swaps always fall further than either alone, so the runners-up are single swaps.
struct Swap {
  std::size_t glyph = 0;
  std::size_t choice = 0;  // 1 for a glyph's second choice
  bool operator==(const Swap&) const = default;
};
// `confidences` holds each glyph's choices, its best first; at most `count` swaps, best first.
std::vector<Swap> runners_up(const std::vector<std::vector<float>>& confidences, std::size_t count);

// A tile's observations; none when the engine gave the tile no result list.
using TileRead = std::optional<std::vector<Observation>>;

class Engine {
 public:
  virtual ~Engine() = default;
  // One entry per tile, in order; none when the engine failed for the whole picture. A line
  // that several tiles hold whole is listed in each, as each finds it.
  virtual std::optional<std::vector<TileRead>> read(const Picture& picture, std::span<const PixelRect> tiles) = 0;
};

// The models the process's engine reads with.
extern const char* const kLanguages;
// The process's engine, made on the worker thread; none when it cannot start.
std::unique_ptr<Engine> tesseract();
// The same engine over other models ("eng+deu", "Latin"), for measuring one against another.
std::unique_ptr<Engine> tesseract_reading(const std::string& languages);
// Makes the engine's own process-wide state now, ahead of the worker's, so that at exit it
// outlives a worker still starting or reading.
void tesseract_first();

}  // namespace recorder_core::capture::ocr::platform
