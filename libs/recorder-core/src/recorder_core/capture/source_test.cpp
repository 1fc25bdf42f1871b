#include "recorder_core/capture/source.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace recorder_core::capture::source {
namespace {

using Kind = CaptureError::Kind;

// Two displays side by side, a third below the first.
const std::vector<DisplayBounds> kDisplays = {{0, 0, 1440, 900}, {1440, 0, 1920, 1080}, {0, 900, 1440, 900}};
constexpr std::int32_t kOwn = 100;

TEST(CaptureSource, APointBelongsToADisplayByItsLeftAndTopEdgesOnly) {
  struct Case {
    const char* what;
    double x;
    double y;
    std::optional<std::size_t> display;
  };
  const std::vector<Case> cases = {
      {"the top-left corner", 0, 0, 0},
      {"the right edge is the next display's", 1440, 10, 1},
      {"the bottom edge is the display below's", 10, 900, 2},
      {"just inside the right edge", std::nextafter(1440.0, 0.0), 10, 0},
      {"the far right edge of the last display", 3360, 10, std::nullopt},
      {"the bottom edge with nothing below", 2000, 1080, std::nullopt},
      {"left of everything", -1, 0, std::nullopt},
      {"NaN", std::nan(""), 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(display_under(kDisplays, c.x, c.y), c.display) << c.what;
    auto shot = shot_of(kDisplays, {}, {}, c.x, c.y);
    if (c.display) {
      ASSERT_TRUE(shot) << c.what;
      EXPECT_EQ(shot->display, *c.display) << c.what;
    } else {
      ASSERT_FALSE(shot) << c.what;
      EXPECT_EQ(shot.error(), (CaptureError{Kind::NoDisplay, ""})) << c.what;
    }
  }
}

TEST(CaptureSource, SizesRoundHalfAwayFromZeroWithinTheirRange) {
  struct Case {
    double points;
    std::optional<std::uint32_t> size;
  };
  const std::vector<Case> cases = {{0.4, std::nullopt},
                                   {0.5, 1},
                                   {1439.5, 1440},
                                   {2.49, 2},
                                   {4294967295.0, 4294967295u},
                                   {4294967295.5, std::nullopt},
                                   {-3, std::nullopt},
                                   {std::nan(""), std::nullopt},
                                   {INFINITY, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(rounded_size(c.points), c.size) << c.points;
  EXPECT_EQ(shot_of({{0, 0, 0.4, 900}}, {}, {}, 0, 0).error(),
            (CaptureError{Kind::NoSize, "the display reports no size"}));
}

TEST(CaptureSource, ADisplayShotLeavesOutTheGivenWindowsAndKeepsOursThatAreNot) {
  // (number, this program's)
  const std::vector<std::pair<std::uint32_t, bool>> windows = {{11, true}, {12, false}, {0, true},
                                                               {13, true}, {0, false},  {12, true}};
  const std::vector<std::uint32_t> leave_out = {11, 12, 0};
  EXPECT_EQ(left_out(windows, leave_out), (std::vector<std::size_t>{0, 1, 5}));  // never a window numbered 0
  EXPECT_EQ(kept_of_ours(windows, leave_out), (std::vector<std::size_t>{3}));    // ours only, not left out
  auto shot = shot_of(kDisplays, windows, leave_out, 2000, 500);
  ASSERT_TRUE(shot);
  EXPECT_EQ(*shot, (Shot{{0, 1, 5}, {3}, 1, 1920, 1080}));
}

TEST(CaptureSource, AWindowShotTakesThePartOnTheDisplayUnderThePress) {
  // (number, owner)
  const std::vector<std::pair<std::uint32_t, std::optional<std::int32_t>>> windows = {
      {40, 7}, {41, 7}, {42, 8}, {43, std::nullopt}, {0, 7}, {44, 7}};
  const std::vector<std::uint32_t> kept_with = {41, 42, 43, 0};
  // Straddles the two side-by-side displays: 1000..2000 across, 100..600 down.
  const DisplayBounds across{1000, 100, 1000, 500};
  struct Case {
    const char* what;
    Request request;
    DisplayBounds window;
    std::expected<WindowShotPlan, CaptureError> plan;
  };
  const std::vector<Case> cases = {
      {"pressed on the left display",
       {.x = 1200, .y = 300, .number = 40, .pid = 7},
       across,
       WindowShotPlan{{0, 1}, 0, {1000, 100, 440, 500}, {1000, 100, 440, 500}, 440, 500}},
      {"pressed on the right display",
       {.x = 1500, .y = 300, .number = 40, .pid = 7},
       across,
       WindowShotPlan{{0, 1}, 1, {0, 100, 560, 500}, {1440, 100, 560, 500}, 560, 500}},
      {"a sliver under half a point wide",
       {.x = 1439, .y = 300, .number = 40, .pid = 7},
       {1439.6, 100, 10, 500},
       std::unexpected(CaptureError{Kind::NoSize, "the window reports no size"})},
      {"off the display under the press",
       {.x = 100, .y = 100, .number = 40, .pid = 7},
       {2000, 100, 100, 100},
       std::unexpected(CaptureError{Kind::Failed, "the window is not on the display"})},
      {"touching the display's right edge only",
       {.x = 100, .y = 100, .number = 40, .pid = 7},
       {1440, 0, 100, 100},
       std::unexpected(CaptureError{Kind::Failed, "the window is not on the display"})},
      {"no display under the press",
       {.x = -5, .y = 100, .number = 40, .pid = 7},
       across,
       std::unexpected(CaptureError{Kind::NoDisplay, ""})},
      {"this program's own window",
       {.x = 1200, .y = 300, .number = 40, .pid = kOwn},
       across,
       std::unexpected(CaptureError{Kind::Failed, "this app is never recorded"})},
      {"the window is gone",
       {.x = 1200, .y = 300, .number = 45, .pid = 7},
       across,
       std::unexpected(CaptureError{Kind::NotFound, ""})},
      {"the number under another owner",
       {.x = 1200, .y = 300, .number = 42, .pid = 7},
       across,
       std::unexpected(CaptureError{Kind::NotFound, ""})},
  };
  for (const Case& c : cases)
    EXPECT_EQ(window_shot_of(kDisplays, windows, kept_with, c.request, c.window, kOwn), c.plan) << c.what;
  // A width that lies wholly inside is taken as it is, not as right minus left.
  auto inside = window_shot_of(kDisplays, windows, {}, {.x = 1, .y = 1, .number = 40, .pid = 7},
                               {0.1, 0.7, 0.7, 10}, kOwn);
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->bounds.width, 0.7);
  EXPECT_EQ(inside->width, 1u);
}

TEST(CaptureSource, AnAppShotNeedsTheAppAndNotThisProgram) {
  const std::vector<std::int32_t> apps = {3, 7, kOwn, 7};
  EXPECT_EQ(app_shot_of(kDisplays, apps, 7, 1500, 0, kOwn), (AppShotPlan{1920, 1080, 1, 1}));
  EXPECT_EQ(app_shot_of(kDisplays, apps, 9, 1500, 0, kOwn).error(), (CaptureError{Kind::NotFound, ""}));
  EXPECT_EQ(app_shot_of(kDisplays, apps, kOwn, 1500, 0, kOwn).error(),
            (CaptureError{Kind::Failed, "this app is never recorded"}));
  EXPECT_EQ(app_shot_of(kDisplays, apps, 7, 5000, 0, kOwn).error(), (CaptureError{Kind::NoDisplay, ""}));
}

TEST(CaptureSource, RepackGivesTightOpaqueRgbaOrNothingWhenShort) {
  // 2 × 2 pixels, 12 bytes a row (4 of padding), alpha deliberately not 255.
  const std::vector<std::uint8_t> rows = {
      1, 2, 3, 9, 4,  5,  6,  9, 0xee, 0xee, 0xee, 0xee,  //
      7, 8, 9, 0, 10, 11, 12, 0, 0xee, 0xee, 0xee, 0xee,
  };
  EXPECT_EQ(repack(rows, 12, 2, 2, true),
            (std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}));
  // Blue, green, red, alpha in memory.
  EXPECT_EQ(repack(rows, 12, 2, 2, false),
            (std::vector<std::uint8_t>{3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255, 12, 11, 10, 255}));
  const std::vector<std::uint8_t> short_one(rows.begin(), rows.end() - 1);
  EXPECT_EQ(repack(short_one, 12, 2, 2, true), std::nullopt);  // the last row must be a whole stride
  EXPECT_EQ(repack(rows, 7, 2, 2, true), std::nullopt);        // a stride shorter than a row
  EXPECT_EQ(repack(rows, 12, std::size_t(-1) / 2, 1, true), std::nullopt);
  EXPECT_EQ(repack(rows, std::size_t(-1) / 2, 1, 3, true), std::nullopt);
}

}  // namespace
}  // namespace recorder_core::capture::source
