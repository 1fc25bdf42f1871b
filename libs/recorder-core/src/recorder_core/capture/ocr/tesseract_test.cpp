// The real engine on frames drawn at test time, kept few and small: each read costs seconds. The
// ranking of runner-up readings, which needs no engine, is checked here too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <thread>

#include "recorder_core/capture/ocr/service.hpp"
#include "recorder_core/capture/ocr/internal/drawn.hpp"
#include "recorder_core/capture/pii.hpp"

namespace recorder_core::capture::ocr {
namespace {

bool near(const PixelRect& a, const PixelRect& b, double by) {
  return std::abs(a.x - b.x) <= by && std::abs(a.y - b.y) <= by && std::abs(a.x + a.width - b.x - b.width) <= by &&
         std::abs(a.y + a.height - b.y - b.height) <= by;
}

TEST(Tesseract, ReadsAFrameAndBoxesTheFindings) {
  // Near three corners, so that few tiles read each line more than once.
  drawn::Canvas frame(1440, 900);
  const std::string address_line = "Contact: jweber@example.com";
  const auto address = frame.write(address_line, 20, 60, 18, address_line.find("jweber"));
  frame.write("Call +49 30 1234567 today", 20, 870, 18);
  frame.write("Stra\u00DFenbahn", 1300, 40, 18);

  // A worker of its own: the process's may have been left warm by other tests.
  std::atomic<bool> warmed = false;
  Service service({.engine = platform::tesseract, .clock = &base::clock::system(), .warmed = &warmed});
  auto lines = service.read(frame.image(), pii::ranges);
  ASSERT_TRUE(lines) << code(lines.error());
  EXPECT_TRUE(warmed);

  // A tile that cuts the line reads only a part of it; the one that holds it whole must box
  // the address where it was drawn.
  bool boxed = false, german = false;
  for (const auto& line : *lines) {
    german = german || line.text.find("Stra\u00DFenbahn") != std::string::npos;
    auto found = pii::find(line.text);
    ASSERT_TRUE(found);
    ASSERT_EQ(line.boxes.size(), found->size());
    for (std::size_t i = 0; i < found->size(); ++i) {
      if ((*found)[i].kind == pii::FoundKind::Email && line.boxes[i] && near(*line.boxes[i], address, 3))
        boxed = true;
    }
  }
  EXPECT_TRUE(boxed) << "the address drawn at " << address.x << "," << address.y << " " << address.width << "x"
                     << address.height;
  EXPECT_TRUE(german);
}

// One range a word, as the text search asks: every reading gets boxes, so none is dropped.
std::vector<pii::Range> words(std::string_view text) {
  std::vector<pii::Range> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto end = std::min(text.find(' ', at), text.size());
    if (end > at) out.push_back({at, end});
    at = end + 1;
  }
  return out;
}

std::size_t spaces(std::string_view text) { return std::size_t(std::ranges::count(text, ' ')); }

TEST(Tesseract, GivesALineRunnerUpReadingsFromItsAmbiguousGlyphs) {
  // "j" and "J", "r" and "t", "@" and "©" each stand in the engine's choices for their glyph.
  drawn::Canvas frame(640, 120);
  const std::string drawn = "Contact: jweber@example.com";
  frame.write(drawn, 20, 60, 18);
  std::atomic<bool> warmed = false;
  Service service({.engine = platform::tesseract, .clock = &base::clock::system(), .warmed = &warmed});
  auto lines = service.read(frame.image(), words);
  ASSERT_TRUE(lines) << code(lines.error());
  ASSERT_EQ(lines->size(), 1u);
  const Line& line = lines->front();
  // The best reading leads, as drawn; each runner-up differs from it and from the others.
  EXPECT_EQ(line.text, drawn);
  ASSERT_FALSE(line.alternatives.empty()) << "no runner-up reading of " << line.text;
  EXPECT_LE(line.alternatives.size(), platform::kCandidates - 1);
  std::vector<std::string> seen{line.text};
  for (const auto& [text, boxes] : line.alternatives) {
    EXPECT_EQ(std::ranges::count(seen, text), 0) << text;
    seen.push_back(text);
    // One glyph read otherwise: the same words, each boxed.
    EXPECT_EQ(spaces(text), spaces(line.text)) << text;
    ASSERT_EQ(boxes.size(), words(text).size()) << text;
    for (const auto& box : boxes) EXPECT_TRUE(box) << text;
  }
}

// The threads this process runs now.
std::size_t threads_now() {
  return std::size_t(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                   std::filesystem::directory_iterator()));
}

TEST(Tesseract, ReadsOnItsOwnThreadAlone) {
  // The recogniser's parallel loops ask for teams of their own size, whose idle threads spin
  // against the reading on a busy machine: a reading must start no thread.
  drawn::Canvas frame(640, 160);
  frame.write("Save draft", 20, 60, 18);
  std::size_t before = 0, after = 0;
  bool read = false;
  std::thread worker([&] {
    auto engine = platform::tesseract();
    ASSERT_NE(engine, nullptr);
    auto picture = platform::image_of(frame.image());
    ASSERT_TRUE(picture);
    before = threads_now();
    const auto regions = tiles(picture->width, picture->height);
    read = engine->read(*picture, regions).has_value();
    after = threads_now();
  });
  worker.join();
  EXPECT_TRUE(read);
  EXPECT_LE(after, before) << "threads started while reading";
}

// The best reading of each line of each tile, with where it was found.
struct Found {
  std::string text;
  platform::Normalised box;
  bool operator==(const Found&) const = default;
};
std::vector<std::vector<Found>> found_in(const std::vector<platform::TileRead>& read) {
  std::vector<std::vector<Found>> out;
  for (const auto& tile : read) {
    out.emplace_back();
    for (const auto& seen : tile.value_or(std::vector<platform::Observation>{}))
      out.back().push_back({seen.candidates.empty() ? "" : seen.candidates.front().text, seen.box});
  }
  return out;
}

TEST(Tesseract, ReadsARowSeveralTilesHoldOnceAndListsItInEach) {
  // A 1440 x 900 frame is read in four tiles overlapping by 1120 x 700 pixels: the two middle
  // rows lie in all four, the first only in the upper two, the last only in the lower two,
  // and the first line of all runs past the second column's left edge, which cuts it.
  drawn::Canvas frame(1440, 900);
  frame.write("Bestellung 4711 versandt", 20, 60, 20);
  frame.write("Invoice paid in full", 400, 300, 20);
  frame.write("Mot de passe oubli\u00E9", 400, 500, 20);
  frame.write("Connected to the server", 400, 860, 20);
  auto picture = platform::image_of(frame.image());
  ASSERT_TRUE(picture);
  const auto regions = tiles(picture->width, picture->height);
  ASSERT_EQ(regions.size(), 4u);

  std::vector<std::vector<Found>> together, alone;
  std::thread worker([&] {
    auto engine = platform::tesseract();
    ASSERT_NE(engine, nullptr);
    auto all = engine->read(*picture, regions);
    ASSERT_TRUE(all);
    together = found_in(*all);
    // Each tile read on its own, as a picture of one tile: nothing is carried over.
    std::vector<platform::TileRead> each;
    for (const auto& tile : regions) {
      auto one = engine->read(*picture, std::span(&tile, 1));
      ASSERT_TRUE(one);
      each.push_back(one->front());
    }
    alone = found_in(each);
  });
  worker.join();
  ASSERT_EQ(together.size(), 4u);

  // Every tile lists the lines it finds alone, in its own place, with the same readings.
  EXPECT_EQ(together, alone);
  // A row all four hold is one reading, found in each tile where the picture shows it.
  std::vector<PixelRect> invoices;
  for (std::size_t t = 0; t < together.size(); ++t)
    for (const auto& line : together[t])
      if (line.text.find("Invoice") != std::string::npos) invoices.push_back(in_tile(line.box, regions[t]));
  ASSERT_EQ(invoices.size(), 4u);
  for (const auto& at : invoices) EXPECT_EQ(at, invoices.front());
}

// Each tile of the picture read together, and each read as a picture of its own.
std::pair<std::vector<std::vector<Found>>, std::vector<std::vector<Found>>> together_and_alone(
    const platform::Picture& picture, const std::vector<PixelRect>& regions) {
  std::vector<std::vector<Found>> together, alone;
  std::thread worker([&] {
    auto engine = platform::tesseract();
    ASSERT_NE(engine, nullptr);
    auto all = engine->read(picture, regions);
    ASSERT_TRUE(all);
    together = found_in(*all);
    std::vector<platform::TileRead> each;
    for (const auto& tile : regions) {
      auto one = engine->read(picture, std::span(&tile, 1));
      ASSERT_TRUE(one);
      each.push_back(one->front());
    }
    alone = found_in(each);
  });
  worker.join();
  return {together, alone};
}

TEST(Tesseract, AnAppShotsBlankTilesListWhatTheFirstReadInThemAsEachReadsAlone) {
  // An app's shot: the display's size, one colour around the app's window. The other tiles
  // hold nothing beyond the first but that colour, unless a line is drawn outside the first.
  struct Case {
    const char* name;
    bool line_below;
  };
  for (const Case& c : {Case{"the window alone", false}, Case{"a line below the first tile", true}}) {
    SCOPED_TRACE(c.name);
    drawn::Canvas frame(1920, 1080);
    frame.write("Order 4711 for Jane Miller", 230, 200, 20);
    frame.write("Customer: jane.miller@example.com", 230, 340, 20);
    frame.write("Save draft", 230, 580, 20);
    if (c.line_below) frame.write("Connected to the server", 230, 950, 20);
    auto picture = platform::image_of(frame.image());
    ASSERT_TRUE(picture);
    for (std::uint32_t y = 0; y < picture->height; ++y)
      for (std::uint32_t x = 0; x < picture->width; ++x) {
        const bool window = x >= 200 && x < 920 && y >= 150 && y < 630;
        const bool below = c.line_below && x >= 200 && x < 920 && y >= 900 && y < 980;
        if (window || below) continue;
        std::uint8_t* p = &picture->rgba[(std::size_t(y) * picture->width + x) * 4];
        p[0] = p[1] = p[2] = 0;
      }
    const auto regions = tiles(picture->width, picture->height);
    ASSERT_EQ(regions.size(), 4u);
    const auto [together, alone] = together_and_alone(*picture, regions);
    ASSERT_EQ(together.size(), 4u);
    EXPECT_EQ(together, alone);
    // The customer's line lies in the two left tiles, the last line only in the lower one.
    auto holding = [&](std::string_view text) {
      std::vector<std::size_t> out;
      for (std::size_t t = 0; t < together.size(); ++t)
        for (const auto& line : together[t])
          if (line.text.find(text) != std::string::npos) out.push_back(t);
      return out;
    };
    EXPECT_EQ(holding("jane.miller@example.com"), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(holding("Connected"), c.line_below ? std::vector<std::size_t>{2} : std::vector<std::size_t>{});
  }
}

TEST(RunnersUp, TakeTheSmallestFallsOfSingleGlyphs) {
  using platform::Swap;
  struct Case {
    const char* meaning;
    std::vector<std::vector<float>> confidences;
    std::size_t count;
    std::vector<Swap> swaps;
  };
  const std::vector<Case> cases = {
      {"no glyph has another choice", {{99}, {98}}, 2, {}},
      {"the least sure glyph goes first", {{99, 0}, {60, 30}, {95, 5}}, 2, {{1, 1}, {2, 1}}},
      {"a glyph's third choice can beat another glyph's second", {{90, 80, 70}, {99, 1}}, 2, {{0, 1}, {0, 2}}},
      {"no more than asked", {{50, 40}, {50, 30}, {50, 20}}, 1, {{0, 1}}},
      {"equal falls keep the line's order", {{95, 0}, {95, 0}, {95, 0}}, 2, {{0, 1}, {1, 1}}},
      {"a choice weighed above the best falls by nothing", {{40, 60}, {99, 90}}, 2, {{0, 1}, {1, 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::runners_up(c.confidences, c.count), c.swaps) << c.meaning;
}

}  // namespace
}  // namespace recorder_core::capture::ocr
