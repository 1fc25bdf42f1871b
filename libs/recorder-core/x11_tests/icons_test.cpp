// Picking and drawing an app's icon from its windows' _NET_WM_ICON value.
#include <gtest/gtest.h>

#include "recorder_core/capture/thumbnail/platform/linux_x11.hpp"

namespace recorder_core::capture::thumbnail::platform::x11 {
namespace {

void add_icon(std::vector<std::uint32_t>& value, std::uint32_t side, std::uint32_t argb) {
  value.push_back(side);
  value.push_back(side);
  value.insert(value.end(), std::size_t(side) * side, argb);
}

TEST(X11Icons, TheBestSizeIsDrawnPremultipliedAtSixtyFour) {
  struct Case {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> icons;  // side, colour
    std::array<std::uint8_t, 4> rgba;
  };
  const std::vector<Case> cases = {
      {{{2, 0xffff0000}}, {255, 0, 0, 255}},
      {{{1, 0x80ffffff}}, {128, 128, 128, 128}},
      {{{16, 0xff00ff00}, {64, 0xff0000ff}, {128, 0xffff0000}}, {0, 0, 255, 255}},   // exactly 64
      {{{128, 0xffff0000}, {96, 0xff0000ff}, {16, 0xff00ff00}}, {0, 0, 255, 255}},   // the smallest above
      {{{32, 0xff00ff00}, {48, 0xff0000ff}}, {0, 0, 255, 255}},                      // the largest below
  };
  for (const Case& c : cases) {
    std::vector<std::uint32_t> value;
    for (auto [side, colour] : c.icons) add_icon(value, side, colour);
    auto drawing = drawing_of(value);
    ASSERT_TRUE(drawing);
    ASSERT_EQ(drawing->size(), kIconBytes);
    for (std::size_t at : {std::size_t{0}, kIconBytes / 2 + 32 * 4, kIconBytes - 4})
      EXPECT_EQ((std::array<std::uint8_t, 4>{(*drawing)[at], (*drawing)[at + 1], (*drawing)[at + 2],
                                             (*drawing)[at + 3]}),
                c.rgba);
  }
}

TEST(X11Icons, AValueWithoutAWholeIconHasNone) {
  EXPECT_FALSE(drawing_of({}));
  EXPECT_FALSE(drawing_of(std::vector<std::uint32_t>{10, 10, 1, 2, 3}));
  EXPECT_FALSE(drawing_of(std::vector<std::uint32_t>{0, 5}));
}

}  // namespace
}  // namespace recorder_core::capture::thumbnail::platform::x11
