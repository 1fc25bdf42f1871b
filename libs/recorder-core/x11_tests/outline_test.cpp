// The outline's windows on the virtual server: made override-redirect and click-through,
// placed where the pieces say, strips in the outline's colour and corners cut to their ring.
#include <gtest/gtest.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>

#include "recorder_core/outline/platform/linux_x11.hpp"
#include "x11_desktop.hpp"

namespace recorder_core::outline::platform::x11 {
namespace {

using K = Piece::Kind;
using X11Outline = x11_testing::X11Test;

std::uint32_t pixel_at(xcb_connection_t* c, xcb_window_t root, int x, int y) {
  auto* image = xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, std::int16_t(x), std::int16_t(y), 1, 1, ~0u),
                                    nullptr);
  std::uint32_t rgb = 0;
  if (image && xcb_get_image_data_length(image) >= 4) {
    const std::uint8_t* p = xcb_get_image_data(image);
    rgb = std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
  }
  std::free(image);
  return rgb;
}

TEST(OutlineRing, CoversOnlyTheQuarterNearItsCorner) {
  const auto ring = quarter_ring(Corner::top_left, 20, 3);
  auto at = [&](int x, int y) { return ring[std::size_t(y * 20 + x)]; };
  EXPECT_DOUBLE_EQ(at(0, 19), 1);   // on the ring, at the window's left edge
  EXPECT_DOUBLE_EQ(at(19, 0), 1);   // at its top edge
  EXPECT_DOUBLE_EQ(at(19, 19), 0);  // inside the circle
  EXPECT_DOUBLE_EQ(at(0, 0), 0);    // outside it, in the corner
  const auto flipped = quarter_ring(Corner::bottom_right, 20, 3);
  EXPECT_DOUBLE_EQ(flipped[std::size_t(0 * 20 + 19)], 1);
  EXPECT_DOUBLE_EQ(flipped[std::size_t(19 * 20 + 19)], 0);
}

TEST_F(X11Outline, StripsAndCornersStandWhereThePiecesSayAndTakeNoInput) {
  auto desk = make_desk(connection);
  xcb_connection_t* c = connection->xcb();
  auto strip = desk->make(K::strip);
  auto corner = desk->make(K::corner);
  ASSERT_TRUE(strip && corner);
  desk->frame_strip(*strip, {K::strip, std::nullopt, 300, 200, 400, 3});
  desk->frame_corner(*corner, {K::corner, Corner::top_left, 100, 100, 20, 20});
  EXPECT_FALSE(desk->visible(*strip));
  desk->show(*strip);
  desk->show(*corner);
  EXPECT_TRUE(desk->visible(*strip));

  for (auto [window, want] : {std::pair{*strip, xcb_rectangle_t{300, 200, 400, 3}},
                              std::pair{*corner, xcb_rectangle_t{100, 100, 20, 20}}}) {
    const auto w = static_cast<xcb_window_t>(window);
    auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    ASSERT_TRUE(attributes);
    EXPECT_TRUE(attributes->override_redirect);
    std::free(attributes);
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->x, want.x);
    EXPECT_EQ(geometry->y, want.y);
    EXPECT_EQ(geometry->width, want.width);
    EXPECT_EQ(geometry->height, want.height);
    std::free(geometry);
    auto* input = xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, w, XCB_SHAPE_SK_INPUT), nullptr);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->rectangles_len, 0) << "clicks go through";
    std::free(input);
  }

  // Drawn: the strip in the outline's colour, the corner only on its ring.
  const std::uint32_t teal = std::uint32_t(kRed) << 16 | std::uint32_t(kGreen) << 8 | kBlue;
  bool drawn = shell::testing::within(std::chrono::seconds(10), [&] {
    return pixel_at(c, connection->root(), 500, 201) == teal && pixel_at(c, connection->root(), 100, 119) == teal;
  });
  EXPECT_TRUE(drawn);
  EXPECT_NE(pixel_at(c, connection->root(), 119, 119), teal) << "inside the ring shows what lies beneath";

  desk->hide(*strip);
  EXPECT_FALSE(desk->visible(*strip));
  auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, xcb_window_t(*strip)), nullptr);
  ASSERT_TRUE(attributes);
  EXPECT_NE(attributes->map_state, XCB_MAP_STATE_VIEWABLE);
  std::free(attributes);
  EXPECT_TRUE(desk->housings().empty());
}

}  // namespace
}  // namespace recorder_core::outline::platform::x11
