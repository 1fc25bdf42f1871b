#include "recorder_core/capture/geometry.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "base/testing/expected.hpp"

namespace recorder_core::capture::geometry {
namespace {

using base::testing::HoldsValue;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A 1000 by 500 pixel frame of a 500 by 250 point area at (100, 50), backing scale 2, no padding.
FrameSpace plain() { return FrameSpace{0, 0, 1000, 500, 100, 50, 500, 250, 2}; }

TEST(Geometry, ClickAndTargetTable) {
  FrameSpace padded = plain();  // the picture sits 100 pixels in on both axes of a larger frame
  padded.inset_x = 100;
  padded.inset_y = 100;
  padded.pixel_width = 1200;
  padded.pixel_height = 700;
  FrameSpace no_width = plain();
  no_width.pixel_width = 0;
  FrameSpace nan_width = plain();
  nan_width.pixel_width = kNaN;
  FrameSpace inf_height = plain();
  inf_height.pixel_height = kInf;
  struct Case {
    const char* why;
    FrameSpace space;
    double cx, cy;
    std::optional<element::Rect> target;
    double want_x, want_y;
    std::optional<PctRect> want_target;
  };
  const std::vector<Case> cases = {
      {"inside", plain(), 350, 175, element::Rect{200, 100, 50, 25}, 50, 50, PctRect{20, 20, 10, 10}},
      {"left of and above the frame", plain(), 0, 0, std::nullopt, 0, 0, std::nullopt},
      {"right of and below the frame", plain(), 5000, 5000, std::nullopt, 100, 100, std::nullopt},
      {"no pixel width", no_width, 350, 175, element::Rect{200, 100, 50, 25}, 0, 50, std::nullopt},
      {"NaN pixel width", nan_width, 350, 175, element::Rect{200, 100, 50, 25}, 0, 50, std::nullopt},
      {"infinite pixel height", inf_height, 350, 175, element::Rect{200, 100, 50, 25}, 50, 0, std::nullopt},
      {"a NaN click", plain(), kNaN, 175, std::nullopt, 0, 50, std::nullopt},
      {"wholly outside the picture", plain(), 350, 175, element::Rect{700, 100, 50, 25}, 50, 50,
       std::nullopt},
      {"a NaN control width", plain(), 350, 175, element::Rect{200, 100, kNaN, 25}, 50, 50, std::nullopt},
      {"clipped width rounds to 0 hundredths", plain(), 350, 175, element::Rect{200, 100, 0.0001, 25}, 50, 50,
       std::nullopt},
      // The picture spans pixels 100 to 1100 of 1200 and 100 to 600 of 700; the control starts
      // in the padding and is cut at the picture's edge.
      {"over the padding, clipped at the picture's edge", padded, 100, 50, element::Rect{50, 25, 100, 50},
       8.33, 14.29, PctRect{8.33, 14.29, 8.34, 7.14}},
      {"edges rounded, sizes their differences", plain(), 350, 175, element::Rect{100.05, 50, 100, 50}, 50,
       50, PctRect{0.01, 0, 20, 20}},
  };
  for (const auto& c : cases) {
    const Geometry g = Geometry::of(c.space, c.cx, c.cy, c.target, false);
    EXPECT_DOUBLE_EQ(g.clickX, c.want_x) << c.why;
    EXPECT_DOUBLE_EQ(g.clickY, c.want_y) << c.why;
    EXPECT_EQ(g.targetRect, c.want_target) << c.why;
  }
}

TEST(Geometry, ZoomOnlyWhenZoomable) {
  const element::Rect target{200, 100, 50, 25};
  const Geometry zoomed = Geometry::of(plain(), 350, 175, target, true);
  EXPECT_TRUE(zoomed.zoom);
  EXPECT_EQ(zoomed.zoomRegion, (PctRect{5, 5, 40, 40}));
  const Geometry flat = Geometry::of(plain(), 350, 175, target, false);
  EXPECT_FALSE(flat.zoom);
  EXPECT_EQ(flat.zoomRegion, std::nullopt);
  EXPECT_EQ(flat.targetRect, (PctRect{20, 20, 10, 10}));
  const Geometry click_only = Geometry::of(plain(), 350, 175, std::nullopt, true);
  EXPECT_TRUE(click_only.zoom);
  EXPECT_EQ(click_only.zoomRegion, (PctRect{30, 30, 40, 40}));
}

TEST(ZoomRegion, Table) {
  struct Case {
    const char* why;
    std::optional<PctRect> target;
    std::optional<PctPoint> click;
    std::optional<PctRect> want;
  };
  const std::vector<Case> cases = {
      {"small target near the corner", PctRect{10, 10, 5, 5}, std::nullopt, PctRect{0, 0, 40, 40}},
      {"wide target at the right", PctRect{70, 50, 30, 10}, std::nullopt, PctRect{54, 35, 46, 40}},
      {"a target 90 wide takes the whole width", PctRect{5, 30, 90, 10}, std::nullopt,
       PctRect{0, 15, 100, 40}},
      {"a target of width 0 falls back to the click", PctRect{10, 10, 0, 5}, PctPoint{90, 5},
       PctRect{60, 0, 40, 40}},
      {"a NaN size falls back to the click", PctRect{10, 10, kNaN, 5}, PctPoint{50, 50},
       PctRect{30, 30, 40, 40}},
      {"a NaN click is pushed to the edge", std::nullopt, PctPoint{kNaN, 50}, PctRect{0, 30, 40, 40}},
      {"neither target nor click", std::nullopt, std::nullopt, std::nullopt},
      {"target with no click", PctRect{10, 10, 0, 0}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(zoom_region(c.target, c.click), c.want) << c.why;
}

TEST(ZoomByHand, Table) {
  struct Case {
    const char* why;
    PctRect drawn;
    std::optional<PctRect> want;
  };
  const std::vector<Case> cases = {
      {"pushed inside, sizes clamped", PctRect{95, -5, 3, 120}, PctRect{90, 0, 10, 100}},
      {"x rounded, width floored", PctRect{12.3456, 0, 33.337, 50}, PctRect{12.35, 0, 33.33, 50}},
      {"infinite", PctRect{kInf, 0, 20, 20}, std::nullopt},
      {"NaN width", PctRect{0, 0, kNaN, 20}, std::nullopt},
      {"NaN height", PctRect{0, 0, 20, kNaN}, std::nullopt},
      {"negative infinite y", PctRect{0, -kInf, 20, 20}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(zoom_by_hand(c.drawn), c.want) << c.why;
}

TEST(Geometry, FlatKeysAndRectOrders) {
  base::json::Ordered step = base::json::Ordered::object();
  step["seq"] = 1u;
  write_flat(Geometry{PctRect{1, 2, 3, 4}, std::nullopt, 50, 25.5, false}, step);
  EXPECT_EQ(base::json::write(step).value(),
            R"({"seq":1,"clickX":50.0,"clickY":25.5,"targetRect":{"x":1.0,"y":2.0,"width":3.0,"height":4.0},)"
            R"("zoomRegion":null,"zoom":false})");
  EXPECT_EQ(base::json::write(base::json::to_value(PctRect{1, 2, 3, 4})).value(),
            R"({"height":4.0,"width":3.0,"x":1.0,"y":2.0})");
}

TEST(PctRectArg, Table) {
  struct Case {
    const char* why;
    std::string args;
    std::optional<PctRect> want;  // none: refused
  };
  const std::vector<Case> cases = {
      {"object, integers read as floats, other keys ignored",
       R"({"area":{"height":4,"x":1,"y":2.5,"width":3,"note":"x"}})", PctRect{1, 2.5, 3, 4}},
      {"array of four numbers", R"({"area":[1,2,3,4.5]})", PctRect{1, 2, 3, 4.5}},
      {"duplicate key", R"({"area":{"x":1,"x":1,"y":2,"width":3,"height":4}})", std::nullopt},
      {"missing key", R"({"area":{"x":1,"y":2,"width":3}})", std::nullopt},
      {"three numbers", R"({"area":[1,2,3]})", std::nullopt},
      {"five numbers", R"({"area":[1,2,3,4,5]})", std::nullopt},
      {"a string", R"({"area":"1,2,3,4"})", std::nullopt},
      {"a string inside", R"({"area":[1,"2",3,4]})", std::nullopt},
      {"missing argument", R"({})", std::nullopt},
      {"null argument", R"({"area":null})", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = base::json::read_text<PctRect>(
        c.args, [](const base::json::Value& args) { return pct_rect_arg(args, "area"); });
    if (c.want) {
      ASSERT_THAT(got, HoldsValue()) << c.why;
      EXPECT_EQ(*got, *c.want) << c.why;
    } else {
      EXPECT_FALSE(got) << c.why;
    }
  }
}

TEST(PctRectArg, OptionalForm) {
  auto optional = [](std::string_view args) {
    return base::json::read_text<std::optional<PctRect>>(
        args, [](const base::json::Value& v) { return optional_pct_rect_arg(v, "area"); });
  };
  EXPECT_EQ(optional(R"({})").value(), std::nullopt);
  EXPECT_EQ(optional(R"({"area":null})").value(), std::nullopt);
  EXPECT_EQ(optional(R"({"area":[1,2,3,4]})").value(), (PctRect{1, 2, 3, 4}));
  EXPECT_FALSE(optional(R"({"area":[1,2,3]})"));
  EXPECT_FALSE(optional(R"({"area":{"x":1,"y":2,"width":3,"height":4,"y":2}})"));
}

}  // namespace
}  // namespace recorder_core::capture::geometry
