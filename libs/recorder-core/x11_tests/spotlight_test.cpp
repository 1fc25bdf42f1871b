// The spotlight's dims on the virtual server, the screen split into two displays: one
// override-redirect window per display that lets clicks through, the halo's ring in the accent
// colour, the dim itself only where a compositing manager blends it, display shots without
// them, and the extra dims ordered out when a display goes.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>

#include "recorder_core/capture/displays/platform/linux_x11.hpp"
#include "recorder_core/capture/screen_capture_kit/platform/linux_x11.hpp"
#include "recorder_core/capture/windows/platform/linux_x11.hpp"
#include "recorder_core/spotlight.hpp"
#include "recorder_core/spotlight/platform.hpp"
#include "recorder_core/spotlight/platform/linux_x11.hpp"
#include "shell/platform/headless.hpp"
#include "x11_desktop.hpp"

namespace recorder_core::spotlight::platform::x11 {
namespace {

using namespace std::chrono_literals;
using geometry::Rect;
using geometry::Shape;

constexpr std::uint32_t kBelow = 0x3050e0;
constexpr std::uint32_t kAccent = 0x2bb3a0;
const std::vector<Rect> kHalves = {{0, 0, 960, 1080}, {960, 0, 960, 1080}};

std::uint32_t root_pixel(xcb_connection_t* c, xcb_window_t root, int x, int y) {
  auto* image = xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, std::int16_t(x), std::int16_t(y), 1, 1, ~0u), nullptr);
  std::uint32_t rgb = 0;
  if (image && xcb_get_image_data_length(image) >= 4) {
    const std::uint8_t* p = xcb_get_image_data(image);
    rgb = std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
  }
  std::free(image);
  return rgb;
}

// `rgb` under black at alpha 0.45, each channel within 2.
bool dimmed(std::uint32_t seen, std::uint32_t rgb) {
  for (int shift : {0, 8, 16}) {
    const double want = ((rgb >> shift) & 0xff) * 0.55;
    const double got = (seen >> shift) & 0xff;
    if (std::abs(got - want) > 2) return false;
  }
  return true;
}

class X11Spotlight : public x11_testing::X11Test {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    c = connection->xcb();
    DIMS.clear();
    headless = shell::platform::Headless::make({});
    app = *shell::Builder{}.build(shell::Context{}, headless);
    shell::run(*app, [](shell::App&, const shell::RunEvent&) {});
    scoped.emplace(surface_seam().scoped(make_surface(connection)));
    make_below();
  }
  void TearDown() override {
    if (app) platform::draw(*app, {});
    DIMS.clear();
    if (below) {
      xcb_destroy_window(listener, below);
      xcb_flush(listener);
    }
    if (listener) xcb_disconnect(listener);
  }

  // A window of our own under the dims, on its own connection, hearing its button presses.
  void make_below() {
    listener = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(listener));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(listener)).data;
    below = xcb_generate_id(listener);
    const std::uint32_t values[] = {kBelow, 1, XCB_EVENT_MASK_BUTTON_PRESS};
    xcb_create_window(listener, XCB_COPY_FROM_PARENT, below, screen->root, 200, 300, 600, 400, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(listener, below);
    xcb_flush(listener);
    ASSERT_TRUE(shell::testing::within(10s, [&] { return root_pixel(c, connection->root(), 500, 500) == kBelow; }));
  }

  // Clicks at the root point; whether our window heard it there.
  bool heard_click(int x, int y) {
    while (auto* e = xcb_poll_for_event(listener)) std::free(e);
    if (x11_testing::xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"}) != 0)
      return false;
    bool heard = false;
    shell::testing::within(5s, [&] {
      while (auto* e = xcb_poll_for_event(listener)) {
        if ((e->response_type & 0x7f) == XCB_BUTTON_PRESS) {
          auto* press = reinterpret_cast<xcb_button_press_event_t*>(e);
          heard = heard || (press->root_x == x && press->root_y == y);
        }
        std::free(e);
      }
      return heard;
    });
    return heard;
  }

  bool viewable(std::uint64_t window) {
    auto* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, xcb_window_t(window)), nullptr);
    const bool shows = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return shows;
  }

  // The dims over the two halves, the spot inside our window on the left one.
  void spotlight() {
    platform::draw(*app, geometry::masks(kHalves, kSpot));
    ASSERT_EQ(DIMS.size(), 2u);
    for (std::size_t i = 0; i < DIMS.size(); ++i) {
      const auto w = xcb_window_t(DIMS[i].window);
      auto* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
      ASSERT_TRUE(a);
      EXPECT_TRUE(a->override_redirect);
      std::free(a);
      EXPECT_TRUE(viewable(w));
      auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
      ASSERT_TRUE(g);
      EXPECT_EQ((Rect{double(g->x), double(g->y), double(g->width), double(g->height)}), kHalves[i]);
      std::free(g);
    }
    const auto listed = windows();
    for (const Dim& d : DIMS) EXPECT_NE(std::ranges::find(listed, std::uint32_t(d.window)), listed.end());
  }

  // The ring's pixel at the middle of the halo's left edge: 6 points left of the spot.
  std::uint32_t ring() { return root_pixel(c, connection->root(), 394, 430); }
  std::uint32_t in_cut_out() { return root_pixel(c, connection->root(), 460, 430); }
  // Over our window, well away from the halo's glow.
  std::uint32_t on_dim() { return root_pixel(c, connection->root(), 300, 600); }

  // The capture's display shot, leaving out the spotlight's windows: the pixel at the point.
  std::optional<std::uint32_t> shot_pixel(int x, int y) {
    namespace kit = capture::screen_capture_kit::platform;
    auto system = kit::x11::make_system(connection, [](std::int32_t) { return std::string(); });
    auto outputs = capture::displays::platform::x11::outputs(*connection);
    if (!outputs || outputs->empty()) return std::nullopt;
    kit::Filter filter;
    filter.form = kit::Filter::Form::excluding_windows;
    filter.display = outputs->front().number;
    filter.windows = windows();
    std::promise<std::optional<kit::Image>> answered;
    system->screenshot(filter, kit::Configuration{}, [&](std::optional<kit::Image> image, auto) {
      answered.set_value(std::move(image));
    });
    auto future = answered.get_future();
    if (future.wait_for(30s) != std::future_status::ready) return std::nullopt;
    auto image = future.get();
    if (!image || !image->data) return std::nullopt;
    std::uint32_t p = 0;
    std::memcpy(&p, image->data->data() + std::size_t(y) * image->bytes_per_row + std::size_t(x) * 4, 4);
    return p & 0xffffffu;
  }

  // Checks what both kinds of screen share: clicks through, the ring, the shot, and fewer
  // displays.
  void shared_checks() {
    EXPECT_TRUE(heard_click(460, 430)) << "a click on the cut-out";
    EXPECT_TRUE(heard_click(300, 600)) << "a click on the dim";
    EXPECT_TRUE(shell::testing::within(10s, [&] { return ring() == kAccent; })) << std::hex << ring();
    EXPECT_EQ(in_cut_out(), kBelow);

    EXPECT_EQ(shot_pixel(300, 600), kBelow) << "the shot leaves the dims out";
    EXPECT_EQ(shot_pixel(394, 430), kBelow);

    platform::draw(*app, geometry::masks({kHalves[0]}, kSpot));
    EXPECT_TRUE(viewable(DIMS[0].window));
    EXPECT_FALSE(viewable(DIMS[1].window)) << "the second display's dim ordered out";
  }

  static constexpr Shape kSpot{{400, 400, 120, 60}, 10};

  xcb_connection_t* c = nullptr;
  xcb_connection_t* listener = nullptr;
  xcb_window_t below = 0;
  std::shared_ptr<shell::platform::Headless> headless;
  std::optional<shell::App> app;
  std::optional<base::Seam<Surface>::Scoped> scoped;
};

bool compositor_runs(xcb_connection_t* c, const capture::windows::platform::x11::Connection& x) {
  const xcb_atom_t selection = x.atom("_NET_WM_CM_S0");
  auto* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
  const bool runs = owner && owner->owner != XCB_WINDOW_NONE;
  std::free(owner);
  return runs;
}

TEST_F(X11Spotlight, WithoutACompositorOnlyTheRingShows) {
  ASSERT_FALSE(compositor_runs(c, *connection));
  spotlight();
  EXPECT_TRUE(shell::testing::within(10s, [&] { return ring() == kAccent; }));
  EXPECT_EQ(on_dim(), kBelow) << "no dim without a compositor";
  shared_checks();
}

TEST_F(X11Spotlight, UnderACompositorTheDisplaysDimAroundTheCutOut) {
  auto compositor = shell::testing::Child::spawn({"xcompmgr"});
  if (!compositor) GTEST_SKIP() << "xcompmgr could not start: " << compositor.error();
  if (!shell::testing::within(10s, [&] { return compositor_runs(c, *connection); }))
    GTEST_SKIP() << "xcompmgr did not take the screen's compositing selection";
  spotlight();
  EXPECT_TRUE(shell::testing::within(10s, [&] { return dimmed(on_dim(), kBelow); })) << std::hex << on_dim();
  shared_checks();
  platform::draw(*app, {});
  compositor->signal(SIGTERM);
  compositor->wait();
  EXPECT_TRUE(shell::testing::within(10s, [&] { return !compositor_runs(c, *connection); }));
}

}  // namespace
}  // namespace recorder_core::spotlight::platform::x11
