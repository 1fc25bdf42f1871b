#pragma once
// Where the text under a hand-drawn box shows on a recording's frames: each base frame read
// by the recogniser, the words under the box taken as needles and found again, word for word.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json_fields.hpp"
#include "recorder_core/capture/geometry.hpp"
#include "recorder_core/capture/ocr.hpp"
#include "recorder_core/capture/pii/found.hpp"
#include "recorder_core/capture/redact.hpp"
#include "recorder_core/capture/step/frame.hpp"

namespace recorder_core::session::text_search {

using capture::redact::Mark;

// One step the search may look at.
struct Searched {
  std::vector<Mark> hand_boxes;  // in their order
  std::uint64_t seq = 0;
  std::uint32_t pixel_width = 0;
  std::uint32_t pixel_height = 0;
};
// A searched step with what it takes to read its base frame.
struct ToSearch {
  Searched searched;
  std::filesystem::path base;
  capture::step::FrameRef frame;
};

// The words of one recognised line of the source frame that lie under the box, in order.
struct Needle {
  std::vector<std::string> words;
  bool operator==(const Needle&) const = default;
};

// A place the text was found: the step and the area in percent of its frame.
struct FoundBox {
  std::uint64_t seq = 0;
  capture::geometry::PctRect area;
  bool operator==(const FoundBox&) const = default;
};
const base::json::Fields<FoundBox>& json_fields(std::type_identity<FoundBox>);

// A recognised word and its box.
struct Word {
  std::string text;
  capture::ocr::PixelRect box;
};

// Every place on the searched steps where a needle from under `box` on the source step shows;
// none when there is nothing to look for.
std::optional<std::vector<FoundBox>> everywhere(std::uint64_t source_seq, const Mark& box,
                                                const std::vector<ToSearch>& steps,
                                                const std::filesystem::path& folder,
                                                const capture::ocr::TextRecognizer& recognizer);
// The lines of a step's base frame, a box per word; none when it cannot be read, decoded or
// recognised.
std::optional<std::vector<capture::ocr::Line>> read_base_text(const std::filesystem::path& folder,
                                                              const std::filesystem::path& base,
                                                              const capture::step::FrameRef& frame,
                                                              const capture::ocr::TextRecognizer& recognizer);
// The byte ranges of the runs of non-white-space characters.
std::vector<capture::pii::Range> words(std::string_view text);
// The line's words, each with its own box where the recogniser gave one, else the line's.
std::vector<Word> worded(const capture::ocr::Line& line);
// The run of words from the first to the last whose centre lies in the box, edges included.
std::optional<Needle> needles_under(const Mark& box, const capture::ocr::Line& line);
// The areas of a frame where a needle's words follow one another on a line, grown by 2 pixels
// and held in the frame; a place a hand box covers for the most part is left out.
std::vector<capture::geometry::PctRect> found_in(const std::vector<capture::ocr::Line>& lines,
                                                 const std::vector<Needle>& needles, std::uint32_t width,
                                                 std::uint32_t height, const std::vector<Mark>& hand_boxes);

}  // namespace recorder_core::session::text_search
