// The recording's rail, steps flyout and screen outline in the real program on the end-to-end
// desktop: recording the whole screen, the rail stands at the right edge, the outline lies on
// the display's edges and lets clicks through, a step's frame leaves it out, the rail's Steps
// opens the flyout with that step, and Finish takes all three away.
#include <gtest/gtest.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "orders_desktop.hpp"
#include "pictures.hpp"
#include "recorder_core/capture/frame.hpp"
#include "recorder_core/session/manifest.hpp"

namespace travoline_orlumo::e2e {
namespace {

namespace fs = std::filesystem;
namespace manifest = recorder_core::session::manifest;
namespace frame = recorder_core::capture::frame;
using namespace std::chrono_literals;
using shell::testing::Picture;
using shell::testing::TopWindow;

// The rail's place on 1920 x 1080: 12 points in from the right edge, centred; its buttons'
// centres, as its page lays them out.
constexpr int kRailX = 1920 - 44 - 12, kRailY = (1080 - 204) / 2;
constexpr int kFinishY = 65, kStepsY = 142;

bool near(std::uint32_t rgb, std::uint32_t want, int slack = 24) {
  for (int shift : {16, 8, 0})
    if (std::abs(int((rgb >> shift) & 0xff) - int((want >> shift) & 0xff)) > slack) return false;
  return true;
}

Picture picture_of(const std::vector<std::uint8_t>& rgb, int x0, int y0, int width, int height) {
  Picture p{width, height, {}};
  for (int y = y0; y < y0 + height; ++y)
    for (int x = x0; x < x0 + width; ++x) {
      const std::size_t i = (std::size_t(y) * kScreenWidth + x) * 3;
      p.rgb.push_back(std::uint32_t(rgb[i]) << 16 | std::uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
    }
  return p;
}

// The outline's windows on the display: mapped ones, each with how many input rectangles it has.
struct OutlineWindow {
  int x = 0, y = 0, width = 0, height = 0;
  int input_rectangles = 0;
};
std::vector<OutlineWindow> outline_windows(const std::string& display) {
  std::vector<OutlineWindow> out;
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return out;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
  if (tree) {
    const xcb_window_t* kids = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
      auto* name = xcb_get_property_reply(
          c, xcb_get_property(c, 0, kids[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 64), nullptr);
      const bool ours = name && std::string(static_cast<const char*>(xcb_get_property_value(name)),
                                            std::size_t(xcb_get_property_value_length(name))) == "Travoline outline";
      std::free(name);
      if (!ours) continue;
      auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, kids[i]), nullptr);
      const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
      std::free(attributes);
      if (!mapped) continue;
      auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, kids[i]), nullptr);
      auto* input = xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, kids[i], XCB_SHAPE_SK_INPUT), nullptr);
      if (geometry)
        out.push_back({geometry->x, geometry->y, geometry->width, geometry->height,
                       input ? int(input->rectangles_len) : -1});
      std::free(geometry);
      std::free(input);
    }
  }
  std::free(tree);
  xcb_disconnect(c);
  return out;
}

std::optional<TopWindow> titled(const std::string& display, const std::string& title) {
  for (auto& w : shell::testing::top_windows(display))
    if (w.title == title && w.viewable) return w;
  return std::nullopt;
}

template <class F>
bool eventually(F done, std::chrono::milliseconds limit = 20s) {
  return shell::testing::within(limit, [&] { return done(); });
}

class RecordingPanels : public DesktopCase {};

TEST_F(RecordingPanels, TheRailTheOutlineAndTheFlyoutFollowTheRecording) {
  const std::string& display = desktop->display();
  // The pointer on the display the rail should stand on.
  ASSERT_EQ(xdotool({"mousemove", "900", "500"}), 0);
  auto chose = desktop->invoke("choose_target", {{"pick", {{"kind", "screen"}, {"display", nullptr}}}});
  ASSERT_FALSE(chose.contains("rejected")) << chose.dump();
  auto started = desktop->invoke("start_session");
  ASSERT_EQ(started.value("outcome", ""), "started") << started.dump();
  const fs::path recording = started["session"]["folder"].get<std::string>();

  std::optional<TopWindow> rail;
  ASSERT_TRUE(eventually([&] { return (rail = titled(display, "Travoline recording")).has_value(); }))
      << "the rail never mapped";
  EXPECT_EQ(rail->width, 44);
  EXPECT_EQ(rail->height, 204);
  EXPECT_NEAR(rail->x, kRailX, 2);
  EXPECT_NEAR(rail->y, kRailY, 2);

  // The outline: four strips on the display's edges, every one letting clicks through.
  std::vector<OutlineWindow> strips;
  ASSERT_TRUE(eventually([&] { return (strips = outline_windows(display)).size() == 4; }))
      << strips.size() << " outline windows";
  for (const auto& s : strips) {
    EXPECT_EQ(s.input_rectangles, 0) << s.x << "," << s.y;
    EXPECT_TRUE((s.width == 3 && (s.x == 0 || s.x == 1917)) || (s.height == 3 && (s.y == 0 || s.y == 1077)))
        << s.x << "," << s.y << " " << s.width << "x" << s.height;
  }
  std::vector<std::uint8_t> screen;
  ASSERT_TRUE(eventually([&] {
    screen = desktop->grab();
    const Picture whole = picture_of(screen, 0, 0, kScreenWidth, kScreenHeight);
    return near(whole.at(960, 1), kAccent, 2) && near(whole.at(1, 540), kAccent, 2) &&
           near(whole.at(1918, 540), kAccent, 2) && near(whole.at(960, 1078), kAccent, 2);
  })) << "the outline is not drawn on the edges";
  EXPECT_TRUE(shell::testing::save_png("outlined-screen", picture_of(screen, 0, 0, kScreenWidth, kScreenHeight)));

  // A step made by a click in Orders: its frame shows no outline.
  const Place button = desktop->at("button");
  ASSERT_EQ(xdotool({"mousemove", std::to_string(button.cx()), std::to_string(button.cy()), "click", "1"}), 0);
  ASSERT_EQ(desktop->steps_seen(1).size(), 1u) << "no step for the click";

  // The rail's Steps: the flyout stands beside it with that step's card.
  ASSERT_EQ(xdotool({"mousemove", std::to_string(kRailX + 22), std::to_string(kRailY + kStepsY), "click", "1"}), 0);
  std::optional<TopWindow> flyout;
  ASSERT_TRUE(eventually([&] { return (flyout = titled(display, "Travoline steps")).has_value(); }))
      << "the flyout never mapped";
  EXPECT_EQ(flyout->width, 232);
  EXPECT_EQ(flyout->height, 304);
  EXPECT_NEAR(flyout->x, kRailX - 8 - 232, 2);
  EXPECT_NEAR(flyout->y, kRailY - 50, 2);
  // Away from the rail, so no tooltip covers what is pictured.
  ASSERT_EQ(xdotool({"mousemove", "900", "900"}), 0);
  // The front card shows the frame: the desktop's blue-grey fills much of the pile.
  int framed = 0;
  ASSERT_TRUE(eventually([&] {
    screen = desktop->grab();
    const Picture pile = picture_of(screen, flyout->x + 12, flyout->y + 90, 208, 100);
    framed = 0;
    for (std::uint32_t px : pile.rgb) framed += near(px, 0x3a5f7a, 30) ? 1 : 0;
    return framed > int(pile.rgb.size()) / 4;
  })) << "no card of the step in the flyout (" << framed << " pixels of the frame)";
  EXPECT_TRUE(shell::testing::save_png("rail-with-flyout",
                                       picture_of(screen, flyout->x - 8, kRailY - 70, kScreenWidth - flyout->x + 8, 344)));

  // Finish on the rail: rail, flyout and outline go.
  ASSERT_EQ(xdotool({"mousemove", std::to_string(kRailX + 22), std::to_string(kRailY + kFinishY), "click", "1"}), 0);
  EXPECT_TRUE(eventually([&] {
    return !titled(display, "Travoline recording") && !titled(display, "Travoline steps") &&
           outline_windows(display).empty();
  })) << "something of the recording stayed on screen";

  const auto loaded = manifest::parse(bytes_of(recording / "manifest.json"));
  ASSERT_TRUE(loaded.has_value()) << "the stopped recording's manifest does not read";
  ASSERT_FALSE(loaded->manifest.steps.empty());
  const auto& s = loaded->manifest.steps[0];
  const std::string webp = bytes_of(recording / s.frame.file);
  auto decoded = frame::Grabbed::decoded({reinterpret_cast<const std::uint8_t*>(webp.data()), webp.size()},
                                         s.frame.pixelWidth, s.frame.pixelHeight,
                                         {0, 0, double(kScreenWidth), double(kScreenHeight)}, 1);
  ASSERT_TRUE(decoded.has_value());
  auto at = [&](int x, int y) {
    const std::size_t i = (std::size_t(y) * decoded->width + x) * 4;
    return std::uint32_t(decoded->pixels[i]) << 16 | std::uint32_t(decoded->pixels[i + 1]) << 8 | decoded->pixels[i + 2];
  };
  for (auto [x, y] : std::initializer_list<std::pair<int, int>>{{960, 1}, {1, 540}, {1918, 540}, {960, 1078}})
    EXPECT_FALSE(near(at(x, y), kAccent)) << "the frame shows the outline at " << x << "," << y;
}

}  // namespace
}  // namespace travoline_orlumo::e2e
