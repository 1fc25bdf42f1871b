// Ink measurements on small synthetic frames: white fields with dark bars standing for letters.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "recorder_core/capture/sample/ink.hpp"

namespace recorder_core::capture::sample {
namespace {

struct InkFrame {
  std::uint32_t width;
  std::uint32_t height;
  std::vector<std::uint8_t> rgba;

  InkFrame(std::uint32_t w, std::uint32_t h, std::uint8_t grey = 255)
      : width(w), height(h), rgba(std::size_t{w} * h * 4, grey) {}
  // Columns x0 to x1 - 1, rows y0 to y1 - 1.
  void paint(std::uint32_t x0, std::uint32_t x1, std::uint32_t y0, std::uint32_t y1, Colour c) {
    for (std::uint32_t y = y0; y < y1; ++y)
      for (std::uint32_t x = x0; x < x1; ++x)
        for (int i = 0; i < 3; ++i)
          rgba[(std::size_t{y} * width + x) * 4 + i] = static_cast<std::uint8_t>(c[i]);
  }
  redact::Pixels pixels() const { return {rgba, width, height}; }
};

constexpr Colour kWhite{255, 255, 255};
constexpr Colour kBlack{0, 0, 0};

// Three letters from row 10 to 19, the third with a descender down to row 23.
InkFrame three_letters() {
  InkFrame f(120, 40);
  f.paint(12, 17, 10, 20, kBlack);
  f.paint(20, 25, 10, 20, kBlack);
  f.paint(28, 33, 10, 20, kBlack);
  f.paint(28, 30, 20, 24, kBlack);
  return f;
}

TEST(BackgroundAround, TheBorderMostlyOfOneColourGivesIt) {
  const InkFrame f = three_letters();
  const auto bg = background_around(f.pixels(), {10, 8, 60, 26});
  ASSERT_TRUE(bg);
  EXPECT_EQ(*bg, kWhite);
  // Noise within 16 of the mode still counts as background and pulls the mean.
  InkFrame noisy = three_letters();
  noisy.paint(0, 120, 5, 6, {245, 245, 245});
  const auto with_noise = background_around(noisy.pixels(), {10, 8, 60, 26});
  ASSERT_TRUE(with_noise);
  EXPECT_LT((*with_noise)[0], 255.0);
  EXPECT_GT((*with_noise)[0], 250.0);
}

TEST(BackgroundAround, StripesOfThreeColoursGiveNone) {
  InkFrame f(60, 40);
  for (std::uint32_t x = 0; x < 60; ++x) {
    const double v = x % 3 == 0 ? 0.0 : x % 3 == 1 ? 120.0 : 250.0;
    f.paint(x, x + 1, 0, 40, {v, v, v});
  }
  EXPECT_FALSE(background_around(f.pixels(), {10, 10, 40, 20}));
  // At the frame's corner the border is cut but still read.
  InkFrame plain(30, 20);
  EXPECT_EQ(background_around(plain.pixels(), {0, 0, 10, 10}), kWhite);
  EXPECT_FALSE(background_around(plain.pixels(), {0, 0, 30, 20})) << "no border at all";
}

TEST(InkWithin, TheStrongestInkAndNoneWhenNothingStandsOut) {
  InkFrame f = three_letters();
  f.paint(17, 18, 10, 20, {128, 128, 128});  // an anti-aliased edge
  const auto ink = ink_within(f.pixels(), {10, 8, 60, 26}, kWhite);
  ASSERT_TRUE(ink);
  EXPECT_EQ(*ink, kBlack) << "grey edges do not lighten the ink";

  InkFrame faint(60, 30);
  faint.paint(12, 30, 10, 20, {230, 230, 230});  // 43 from white
  EXPECT_FALSE(ink_within(faint.pixels(), {10, 8, 40, 22}, kWhite));
  faint.paint(12, 13, 10, 20, {226, 226, 226});  // 50 from white
  EXPECT_TRUE(ink_within(faint.pixels(), {10, 8, 40, 22}, kWhite));
  EXPECT_FALSE(ink_within(faint.pixels(), {10, 8, 10, 22}, kWhite)) << "an empty area";
}

TEST(Inked, BaselineAboveDescendersAndUnderlinesLeftOut) {
  struct Case {
    const char* meaning;
    bool descender;
    bool underline;
    Inked expected;
  };
  const std::vector<Case> cases = {
      {"a descender hangs below the baseline", true, false, {{12, 10, 33, 24}, 12, 10, 20}},
      {"without one the baseline is the ink's bottom", false, false, {{12, 10, 33, 20}, 12, 10, 20}},
      {"an underline across the value is not text", true, true, {{12, 10, 33, 24}, 12, 10, 20}},
  };
  for (const Case& c : cases) {
    InkFrame f(120, 40);
    f.paint(12, 17, 10, 20, kBlack);
    f.paint(20, 25, 10, 20, kBlack);
    f.paint(28, 33, 10, 20, kBlack);
    if (c.descender) f.paint(28, 30, 20, 24, kBlack);
    if (c.underline) f.paint(10, 60, 25, 26, kBlack);
    const auto got = inked(f.pixels(), {10, 9, 60, 23}, {8, 6, 64, 30}, kWhite, kBlack);
    ASSERT_TRUE(got) << c.meaning;
    EXPECT_EQ(*got, c.expected) << c.meaning;
  }
}

TEST(Inked, RowsSearchedStopAtTheBoxAndNoInkGivesNone) {
  const InkFrame f = three_letters();
  // The box starts at row 12: the letters' top rows above it are not searched.
  const auto cut = inked(f.pixels(), {10, 12, 60, 22}, {8, 12, 64, 30}, kWhite, kBlack);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->body_top, 12u);
  InkFrame empty(60, 30);
  EXPECT_FALSE(inked(empty.pixels(), {10, 9, 40, 23}, {8, 6, 44, 28}, kWhite, kBlack));
}

TEST(Neighbours, TheNextTextWithinFourLetterHeightsAndNotAFaintEdge) {
  // Letters 10 rows tall; the right neighbour's first column 2 and 5 heights past the ink.
  struct Case {
    const char* meaning;
    std::uint32_t right_word;
    std::optional<std::size_t> right;
  };
  for (const Case& c :
       std::vector<Case>{{"two heights away", 33 + 20, 53}, {"five heights away", 33 + 50, std::nullopt}}) {
    InkFrame f = three_letters();
    f.paint(c.right_word, c.right_word + 5, 10, 20, kBlack);
    f.paint(33, 34, 10, 20, {200, 200, 200});  // the letters' own anti-aliased edge
    f.paint(2, 5, 10, 20, kBlack);             // a word on the left
    const Inked value{{12, 10, 33, 24}, 12, 10, 20};
    const auto [left, right] = neighbours(f.pixels(), value, kWhite, kBlack);
    EXPECT_EQ(left, std::optional<std::size_t>(5)) << c.meaning;
    EXPECT_EQ(right, c.right) << c.meaning;
  }
  InkFrame alone = three_letters();
  alone.paint(33, 34, 10, 20, {200, 200, 200});
  const auto [left, right] = neighbours(alone.pixels(), {{12, 10, 33, 24}, 12, 10, 20}, kWhite, kBlack);
  EXPECT_FALSE(left);
  EXPECT_FALSE(right) << "a faint column right after the letters is their edge";
}

TEST(Mean, ChannelByChannel) {
  const std::vector<Colour> colours = {{0, 10, 20}, {10, 30, 50}};
  EXPECT_EQ(mean(colours), (Colour{5, 20, 35}));
  EXPECT_EQ((Area{1, 2, 3, 4}.united({0, 3, 5, 4})), (Area{0, 2, 5, 4}));
}

}  // namespace
}  // namespace recorder_core::capture::sample
