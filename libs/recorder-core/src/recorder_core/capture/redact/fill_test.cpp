// The fill on small flat pictures, where the blur of a uniform colour is that colour and the
// tint and rim give exact bytes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "recorder_core/capture/redact/fill.hpp"

namespace recorder_core::capture::redact {
namespace {

using Rgb = std::array<std::uint8_t, 3>;

struct Picture {
  std::uint32_t width;
  std::uint32_t height;
  std::vector<std::uint8_t> rgba;

  Picture(std::uint32_t w, std::uint32_t h, Rgb colour, std::uint8_t alpha = 255)
      : width(w), height(h), rgba(std::size_t{w} * h * 4) {
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
      rgba[i] = colour[0], rgba[i + 1] = colour[1], rgba[i + 2] = colour[2], rgba[i + 3] = alpha;
    }
  }
  void paint(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1, Rgb colour) {
    for (std::uint32_t y = y0; y < y1; ++y)
      for (std::uint32_t x = x0; x < x1; ++x)
        for (int c = 0; c < 3; ++c) rgba[(std::size_t{y} * width + x) * 4 + c] = colour[c];
  }
  Rgb at(std::uint32_t x, std::uint32_t y) const {
    const std::size_t i = (std::size_t{y} * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
  }
  std::uint8_t alpha(std::uint32_t x, std::uint32_t y) const {
    return rgba[(std::size_t{y} * width + x) * 4 + 3];
  }
  MutablePixels pixels() { return {rgba, width, height}; }
};

Mark mark(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
  return {MarkKind::email, x, y, w, h};
}

TEST(FillSizes, FollowTheScaleAndTakeOneForScalesThatAreNot) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double scale;
    std::uint64_t rim;
    std::uint64_t cell;
  };
  for (const Case& c : std::vector<Case>{
           {2.0, 2, 24},
           {1.0, 1, 12},
           {0.04, 1, 1},  // 0.48 rounds to 0, then at least 1
           {1.5, 2, 18},  // halves round away from zero
           {nan, 1, 12},
           {-1.0, 1, 12},
           {0.0, 1, 12},
           {inf, 1, 12},
           {1e300, std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint64_t>::max()}}) {
    const FillSizes sizes = fill_sizes(c.scale);
    EXPECT_EQ(sizes.rim, c.rim) << c.scale;
    EXPECT_EQ(sizes.cell, c.cell) << c.scale;
  }
}

TEST(BlurFill, AFlatPictureGivesItsTintInsideAndTheRimOnEverySideWithinThePicture) {
  struct Case {
    const char* meaning;
    Rgb page;
    Rgb inside;
    Rgb rim;
  };
  for (const Case& c : std::vector<Case>{{"white", {255, 255, 255}, {255, 255, 255}, {235, 239, 238}},
                                         {"black", {0, 0, 0}, {140, 140, 140}, {200, 204, 204}}}) {
    Picture p(60, 40, c.page, 0);
    ASSERT_EQ(fill(p.pixels(), std::vector{mark(10, 10, 20, 12)}, 1.0), Filled::Done);
    EXPECT_EQ(p.at(20, 15), c.inside) << c.meaning;
    for (auto [x, y] :
         std::vector<std::pair<std::uint32_t, std::uint32_t>>{{10, 15}, {29, 15}, {20, 10}, {20, 21}})
      EXPECT_EQ(p.at(x, y), c.rim) << c.meaning << " at " << x << "," << y;
    EXPECT_EQ(p.at(11, 15), c.inside) << c.meaning << ": the rim is one pixel at scale 1";
    EXPECT_EQ(p.at(9, 15), c.page) << c.meaning << ": outside the mark";
    EXPECT_EQ(p.alpha(20, 15), 255) << c.meaning;
    EXPECT_EQ(p.alpha(10, 10), 255) << c.meaning;
    EXPECT_EQ(p.alpha(9, 15), 0) << c.meaning << ": outside the mark nothing is written";
  }
}

TEST(BlurFill, TheRimIsAsWideAsTheRoundedScale) {
  Picture p(80, 60, {255, 255, 255});
  ASSERT_EQ(fill(p.pixels(), std::vector{mark(20, 20, 30, 20)}, 2.0), Filled::Done);
  const Rgb rim{235, 239, 238}, inside{255, 255, 255};
  EXPECT_EQ(p.at(20, 30), rim);
  EXPECT_EQ(p.at(21, 30), rim);
  EXPECT_EQ(p.at(22, 30), inside);
  EXPECT_EQ(p.at(48, 30), rim);
  EXPECT_EQ(p.at(47, 30), inside);
}

TEST(BlurFill, SidesOnThePicturesBorderHaveNoRim) {
  Picture p(40, 30, {255, 255, 255});
  // The left and top sides lie on the border; so do the right and bottom of the second mark.
  ASSERT_EQ(fill(p.pixels(), std::vector{mark(0, 0, 10, 10), mark(30, 20, 10, 10)}, 1.0), Filled::Done);
  const Rgb rim{235, 239, 238}, inside{255, 255, 255};
  EXPECT_EQ(p.at(0, 5), inside);
  EXPECT_EQ(p.at(5, 0), inside);
  EXPECT_EQ(p.at(9, 5), rim);
  EXPECT_EQ(p.at(5, 9), rim);
  EXPECT_EQ(p.at(39, 25), inside);
  EXPECT_EQ(p.at(35, 29), inside);
  EXPECT_EQ(p.at(30, 25), rim);
  EXPECT_EQ(p.at(35, 20), rim);
}

TEST(BlurFill, AMarkReachingPastThePictureIsClippedAndKeepsNoRimOnTheSideItLeavesBy) {
  Picture p(40, 30, {255, 255, 255});
  ASSERT_EQ(fill(p.pixels(), std::vector{mark(30, 10, 50, 10)}, 1.0), Filled::Done);
  EXPECT_EQ(p.at(39, 15), (Rgb{255, 255, 255}));
  EXPECT_EQ(p.at(30, 15), (Rgb{235, 239, 238}));
}

TEST(BlurFill, OverlappingMarksAreEachComputedFromTheUnchangedPicture) {
  Picture original(90, 60, {250, 250, 250});
  original.paint(20, 20, 50, 35, {10, 40, 200});
  const Mark first = mark(15, 15, 40, 25), second = mark(40, 25, 30, 20);

  Picture both = original, first_alone = original, second_alone = original;
  ASSERT_EQ(fill(both.pixels(), std::vector{first, second}, 1.0), Filled::Done);
  ASSERT_EQ(fill(first_alone.pixels(), std::vector{first}, 1.0), Filled::Done);
  ASSERT_EQ(fill(second_alone.pixels(), std::vector{second}, 1.0), Filled::Done);
  bool blurred_differently = false;
  for (std::uint32_t y = 0; y < original.height; ++y) {
    for (std::uint32_t x = 0; x < original.width; ++x) {
      const bool in_second = x >= 40 && x < 70 && y >= 25 && y < 45;
      const Rgb expected = in_second ? second_alone.at(x, y) : first_alone.at(x, y);
      ASSERT_EQ(both.at(x, y), expected) << x << "," << y;
      if (in_second && x < 55 && y < 40 && first_alone.at(x, y) != second_alone.at(x, y))
        blurred_differently = true;
    }
  }
  EXPECT_TRUE(blurred_differently) << "the fixture should tell the two orders apart";
}

TEST(BlurFill, TheBlurSpreadsColourFromAroundTheMarkIntoIt) {
  Picture p(120, 60, {255, 255, 255});
  p.paint(0, 0, 40, 60, {0, 0, 0});
  ASSERT_EQ(fill(p.pixels(), std::vector{mark(40, 20, 40, 20)}, 1.0), Filled::Done);
  const Rgb near = p.at(42, 30), middle = p.at(60, 30), far = p.at(77, 30);
  EXPECT_LT(near[0], middle[0]) << "the dark side bleeds in from the left";
  EXPECT_LT(middle[0], 255);
  EXPECT_LE(middle[0], far[0]);
  EXPECT_GT(near[0], 140);
}

TEST(BlurFill, ShortBuffersAndEmptyMarksChangeNothing) {
  Picture p(20, 10, {30, 60, 90}, 7);
  const std::vector<std::uint8_t> before = p.rgba;
  MutablePixels short_by_one{std::span(p.rgba).first(p.rgba.size() - 1), 20, 10};
  EXPECT_EQ(fill(short_by_one, std::vector{mark(2, 2, 5, 5)}, 1.0), Filled::ShortBuffer);
  MutablePixels overflowing{p.rgba, std::numeric_limits<std::uint32_t>::max(),
                            std::numeric_limits<std::uint32_t>::max()};
  EXPECT_EQ(fill(overflowing, std::vector{mark(2, 2, 5, 5)}, 1.0), Filled::ShortBuffer);
  EXPECT_EQ(fill(p.pixels(), std::vector{mark(25, 2, 5, 5), mark(2, 12, 5, 5), mark(3, 3, 0, 4)}, 1.0),
            Filled::Done);
  EXPECT_EQ(fill(p.pixels(), {}, 1.0), Filled::Done);
  EXPECT_EQ(p.rgba, before);
}

TEST(Blurred, AveragesOverTheRadiusWithTheEndValuesRepeated) {
  // One row of three red values; radius 1, divisor 3.
  std::vector<float> rgb = {3, 0, 0, 6, 0, 0, 12, 0, 0};
  blurred(rgb, 3, 1, 1, Along::rows);
  EXPECT_FLOAT_EQ(rgb[0], 4.0f);   // (3 + 3 + 6) / 3
  EXPECT_FLOAT_EQ(rgb[3], 7.0f);   // (3 + 6 + 12) / 3
  EXPECT_FLOAT_EQ(rgb[6], 10.0f);  // (6 + 12 + 12) / 3
  std::vector<float> column = {3, 0, 0, 6, 0, 0, 12, 0, 0};
  blurred(column, 1, 3, 1, Along::columns);
  EXPECT_EQ(column, rgb);
  std::vector<float> wide = {3, 0, 0, 6, 0, 0, 12, 0, 0};
  blurred(wide, 3, 1, 1u << 20, Along::rows);  // far past the line: every value near the ends' mean
  EXPECT_NEAR(wide[0], 7.5f, 0.01f);
}

}  // namespace
}  // namespace recorder_core::capture::redact
