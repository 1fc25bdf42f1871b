#include "recorder_core/session/text_search.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <map>

#include "recorder_core/capture/frame.hpp"
#include "recorder_core/capture/ocr/given.hpp"
#include "recorder_core/capture/ocr/internal/drawn.hpp"
#include "recorder_core/session/internal/cold_reader.hpp"
#include "recorder_core/session/recording/find_text.hpp"
#include "recorder_core/session/recording/internal/test_fixture.hpp"
#include "recorder_core/session/store/layout.hpp"

namespace recorder_core::session::text_search {
namespace {

using capture::ocr::Line;
using capture::ocr::PixelRect;
using capture::redact::MarkKind;
using recording::RECORDING;
using recording::testing::recorded;
using shell::Json;
namespace fsys = std::filesystem;

constexpr std::uint32_t kW = 200;
constexpr std::uint32_t kH = 100;

// A line as the recogniser reads it: boxes per word given, or laid out evenly over its bounds.
struct Said {
  std::string text;
  PixelRect bounds;
  std::vector<std::optional<PixelRect>> boxes = {};
};

// Tells the frames apart by their grey and answers each one's lines.
class ByShade final : public capture::ocr::TextRecognizer {
 public:
  explicit ByShade(std::map<int, std::vector<Said>> lines) : lines_(std::move(lines)) {}
  capture::ocr::Answer read(capture::ocr::Image image, capture::ocr::Ranges ranges) const override {
    ++reads_;
    const int grey = image.rgba[0];
    auto nearest = lines_.begin();
    for (auto it = lines_.begin(); it != lines_.end(); ++it)
      if (std::abs(it->first - grey) < std::abs(nearest->first - grey)) nearest = it;
    std::vector<Line> out;
    for (const Said& said : nearest->second) {
      Line line;
      line.text = said.text;
      line.bounds = said.bounds;
      if (!said.boxes.empty()) {
        line.boxes = said.boxes;
      } else {
        for (const auto& range : ranges(said.text))
          line.boxes.push_back(capture::ocr::evenly(said.text, range, said.bounds));
      }
      out.push_back(std::move(line));
    }
    return out;
  }
  int reads() const { return reads_; }

 private:
  std::map<int, std::vector<Said>> lines_;
  mutable std::atomic<int> reads_ = 0;
};

std::string grey_picture(int grey, std::uint32_t w = kW, std::uint32_t h = kH) {
  std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4, static_cast<std::uint8_t>(grey));
  auto webp = capture::frame::encode_frame(rgba, w, h);
  EXPECT_TRUE(webp);
  return std::string(webp->begin(), webp->end());
}

// One draft step of a case.
struct Step {
  std::uint64_t seq;
  std::optional<std::vector<Mark>> boxes;  // none: no box list
  std::vector<Said> lines;
  bool base_missing = false;
};

Mark hand(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
  return Mark{MarkKind::byHand, x, y, w, h};
}

// A found place from its pixel edges on a 200 × 100 frame.
FoundBox at(std::uint64_t seq, double left, double top, double right, double bottom) {
  return {seq, {left * 100 / kW, top * 100 / kH, (right - left) * 100 / kW, (bottom - top) * 100 / kH}};
}

class TextSearchTest : public recording::testing::SessionTest {
 protected:
  // A stopped draft of the steps, each frame a grey of its own with its lines.
  std::map<int, std::vector<Said>> stopped(const std::vector<Step>& steps) {
    folder_ = open(recording::Phase::stopped);
    std::map<int, std::vector<Said>> shades;
    auto r = RECORDING.lock();
    r->draft.emplace();
    r->draft->folder = folder_;
    for (const Step& s : steps) {
      const int grey = 20 + 40 * static_cast<int>(r->draft->steps.size());
      draft::DraftStep d = draft::DraftStep::of(recorded(r->draft->steps.size(), s.seq));
      d.frame_file = folder_ / store::frame_name(s.seq);
      d.frame.url = url_of(s.seq);
      d.frame.pixel_width = kW;
      d.frame.pixel_height = kH;
      d.frame.boxes = s.boxes;
      if (!s.base_missing) base::test_files::plant(d.frame_file, grey_picture(grey));
      shades[grey] = s.lines;
      r->draft->steps.push_back(std::move(d));
    }
    return shades;
  }
  static std::string url_of(std::uint64_t seq) {
    return "qxframe://localhost/" + std::string(31, 'a') + std::to_string(seq % 10);
  }
  std::optional<shell::Answer> find(const std::string& url, std::uint64_t at) {
    return invoke_from("main", "find_text_everywhere", {{"url", url}, {"at", at}});
  }
  fsys::path folder_;
};

// Lines of a 10-pixel-a-character layout.
Said said(std::string text, double x, double y) {
  const double width = 10.0 * static_cast<double>(text.size());
  return {std::move(text), {x, y, width, 10}};
}

TEST_F(TextSearchTest, FindsTheWordsUnderTheBoxEverywhere) {
  const auto none = std::nullopt;
  const auto no_marks = std::vector<Mark>{};
  struct Case {
    const char* why;
    std::vector<Step> steps;  // the first is the source
    std::uint64_t at;
    std::variant<std::vector<FoundBox>, std::string> answer;
  };
  const std::vector<Case> cases = {
      {"only a word whose centre is in the box",
       {{0, std::vector{hand(0, 0, 55, 12)}, {said("alpha beta gamma", 0, 0)}},
        {1, no_marks, {said("omega alpha", 0, 20)}}},
       0,
       std::vector{at(1, 58, 18, 112, 32)}},
      {"the word between the first and the last",
       {{0,
         std::vector{hand(0, 0, 160, 12)},
         {{"alpha beta gamma", {0, 0, 160, 50}, {PixelRect{0, 0, 50, 10}, PixelRect{60, 40, 40, 10}, PixelRect{110, 0, 50, 10}}}}},
        {1, no_marks, {said("alpha beta gamma", 0, 60), said("alpha gamma", 0, 80)}}},
       0,
       std::vector{at(0, 0, 0, 162, 52), at(1, 0, 58, 162, 72)}},
      {"case matters; nothing found is no refusal",
       {{0, std::vector{hand(0, 0, 70, 14)}, {said("Report", 0, 0)}}, {1, no_marks, {said("report", 0, 20)}}},
       0,
       std::vector<FoundBox>{}},
      {"two hits on one line",
       {{0, std::vector{hand(0, 0, 54, 14)}, {said("alpha", 0, 0)}}, {1, no_marks, {said("alpha x alpha", 0, 20)}}},
       0,
       std::vector{at(1, 0, 18, 52, 32), at(1, 78, 18, 132, 32)}},
      {"a box over two lines gives two needles, each found alone",
       {{0, std::vector{hand(0, 0, 200, 40)}, {said("alpha beta", 0, 0), said("gamma delta", 0, 20)}},
        {1, no_marks, {said("gamma delta", 0, 50), said("x alpha beta", 0, 70)}}},
       0,
       std::vector{at(1, 0, 48, 112, 62), at(1, 18, 68, 122, 82)}},
      {"its own words are skipped under the box, the same words elsewhere are not",
       {{0, std::vector{hand(0, 0, 54, 14)}, {said("alpha", 0, 0), said("alpha", 0, 50)}}},
       0,
       std::vector{at(0, 0, 48, 52, 62)}},
      {"a missing base and a frame without boxes are passed over",
       {{0, std::vector{hand(0, 0, 54, 14)}, {said("alpha", 0, 0)}},
        {1, no_marks, {said("alpha", 0, 20)}, true},
        {2, none, {said("alpha", 0, 20)}},
        {3, no_marks, {said("alpha", 100, 20)}}},
       0,
       std::vector{at(3, 98, 18, 152, 32)}},
      {"held inside the frame at its right edge",
       {{0, std::vector{hand(0, 0, 54, 14)}, {said("alpha", 0, 0)}}, {1, no_marks, {said("alpha", 160, 0)}}},
       0,
       std::vector{at(1, 158, 0, 200, 12)}},
      {"at 2 of two hand boxes", {{0, std::vector{hand(0, 0, 5, 5), hand(150, 80, 10, 10)}, {said("alpha", 0, 0)}}},
       2, std::string("noSuchBox")},
      {"automatic boxes only", {{0, std::vector{Mark{MarkKind::email, 0, 0, 50, 10}}, {said("alpha", 0, 0)}}}, 0,
       std::string("noSuchBox")},
      {"the last place a box could have",
       {{0, std::vector{hand(0, 0, 54, 14)}, {said("alpha", 0, 0)}}},
       std::numeric_limits<std::uint64_t>::max(),
       std::string("noSuchBox")},
      {"no box list", {{0, none, {said("alpha", 0, 0)}}}, 0, std::string("noSuchBox")},
      {"no text under the box", {{0, std::vector{hand(150, 80, 10, 10)}, {said("alpha", 0, 0)}}}, 0,
       std::string("noText")},
      {"the source's base is missing", {{0, std::vector{hand(0, 0, 54, 14)}, {said("alpha", 0, 0)}, true}}, 0,
       std::string("noText")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    recording::reset_for_tests();
    fsys::remove_all(root());
    ByShade recognizer(stopped(c.steps));
    auto scoped = recording::recognizer_seam().scoped(recognizer);
    auto answer = find(url_of(c.steps[0].seq), c.at);
    if (const auto* code = std::get_if<std::string>(&c.answer)) {
      EXPECT_EQ(answer, shell::Answer(shell::Rejection{Json(*code)}));
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<shell::OrderedJson>(*answer));
    EXPECT_EQ(std::get<shell::OrderedJson>(*answer).dump(),
              base::json::to_ordered(std::get<std::vector<FoundBox>>(c.answer)).dump());
    const auto searched = std::count_if(c.steps.begin(), c.steps.end(),
                                        [](const Step& s) { return s.boxes && !s.base_missing; });
    EXPECT_EQ(recognizer.reads(), searched) << "each searched frame is read once, the source too";
  }
}

TEST_F(TextSearchTest, RefusesOutsideAReviewableDraft) {
  struct Case {
    const char* why;
    std::function<void(recording::Recording&)> prepare;
    std::string url;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"an unknown URL", {}, "qxframe://localhost/" + std::string(32, 'f'), "noSuchStep"},
      {"an empty draft", [](recording::Recording& r) { r.draft->steps.clear(); }, url_of(0), "noSuchStep"},
      {"no draft", [](recording::Recording& r) { r.draft.reset(); }, url_of(0), "nothingToEdit"},
      {"an attempt", [](recording::Recording& r) { r.attempt = recording::Attempt{.armed = true}; }, url_of(0),
       "nothingToEdit"},
      {"filed into a guide", [](recording::Recording& r) { r.upload.guideId = "g"; }, url_of(0), "uploaded"},
      {"burning", [](recording::Recording& r) { r.burning = true; }, url_of(0), "uploaded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    recording::reset_for_tests();
    fsys::remove_all(root());
    ByShade recognizer(stopped({{0, std::vector{hand(0, 0, 54, 14)}, {said("alpha", 0, 0)}}}));
    auto scoped = recording::recognizer_seam().scoped(recognizer);
    if (c.prepare) c.prepare(*RECORDING.lock());
    EXPECT_EQ(find(c.url, 0), shell::Answer(shell::Rejection{Json(c.code)}));
  }
}

TEST(Words, SplitAtTheSharedWhiteSpace) {
  const std::string text = "a\u00A0bc\u3000 d\u200Be";
  std::vector<std::string> out;
  for (const auto& r : words(text)) out.push_back(text.substr(r.start, r.end - r.start));
  EXPECT_EQ(out, (std::vector<std::string>{"a", "bc", "d\u200Be"})) << "U+200B is no white space";
  Line line{"one two", {PixelRect{0, 0, 1, 1}, std::nullopt}, {}, {5, 5, 9, 9}, {}};
  const auto w = worded(line);
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].box, (PixelRect{0, 0, 1, 1}));
  EXPECT_EQ(w[1].box, (PixelRect{5, 5, 9, 9})) << "no box of its own: the line's";
}

// The Tesseract engine on two drawn frames.
TEST_F(TextSearchTest, FindsDrawnTextWithTheRealRecognizer) {
  folder_ = open(recording::Phase::stopped);
  auto r = RECORDING.lock();
  r->draft.emplace();
  r->draft->folder = folder_;
  capture::redact::Mark box;
  PixelRect drawn_there;
  for (std::uint64_t seq = 0; seq < 2; ++seq) {
    capture::ocr::drawn::Canvas canvas(640, 240);
    const std::string line = "Invoice 4711 was sent";
    const int y = seq == 0 ? 60 : 180;
    const PixelRect number = canvas.write(line, 40, y, 28, line.find("4711"), line.find("4711") + 4);
    if (seq == 0) box = hand(std::uint32_t(number.x) - 3, std::uint32_t(number.y) - 3,
                             std::uint32_t(number.width) + 6, std::uint32_t(number.height) + 6);
    else drawn_there = number;
    auto webp = capture::frame::encode_frame(canvas.rgba(), 640, 240);
    ASSERT_TRUE(webp);
    draft::DraftStep d = draft::DraftStep::of(recorded(seq, seq));
    d.frame_file = folder_ / store::frame_name(seq);
    d.frame.url = url_of(seq);
    d.frame.pixel_width = 640;
    d.frame.pixel_height = 240;
    d.frame.boxes = std::vector<Mark>{};
    if (seq == 0) d.frame.boxes->push_back(box);
    base::test_files::plant(d.frame_file, std::string(webp->begin(), webp->end()));
    r->draft->steps.push_back(std::move(d));
  }
  { auto released = std::move(r); }
  const testing::ColdReader engine;
  auto found = recording::text_everywhere(url_of(0), 0, engine);
  ASSERT_TRUE(found) << draft::code(found.error());
  ASSERT_EQ(found->size(), 1u) << "its own words are covered";
  EXPECT_EQ((*found)[0].seq, 1u);
  const auto& a = (*found)[0].area;
  const double left = a.x * 640 / 100, top = a.y * 240 / 100;
  EXPECT_NEAR(left, drawn_there.x - 2, 6);
  EXPECT_NEAR(top, drawn_there.y - 2, 8);
  EXPECT_NEAR(a.width * 640 / 100, drawn_there.width + 4, 12);
}

}  // namespace
}  // namespace recorder_core::session::text_search
