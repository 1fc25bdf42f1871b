// What the tap thread asks of the window list for one press before the step's grab can start:
// the pointer lookup, the press scope, the never-recorded check with its running-app lookups,
// against 3 and 30 windows on a virtual display, with the listing shared and not.
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>

#include "recorder_core/capture/target/platform/linux_x11.hpp"
#include "recorder_core/capture/windows.hpp"
#include "recorder_core/capture/windows/platform/linux_x11.hpp"
#include "webdriver.hpp"

namespace recorder_core::capture::windows::platform::x11 {
namespace {

bool press_display_up() {
  static std::optional<shell::testing::VirtualDisplay> xvfb;
  static bool tried = false;
  if (!tried) {
    tried = true;
    auto started = shell::testing::start_xvfb("1920x1080x24");
    if (started) {
      setenv("DISPLAY", started->display.c_str(), 1);
      xvfb.emplace(std::move(*started));
    }
  }
  return xvfb.has_value();
}

// Windows of this process, mapped side by side; the press lands on the front-most.
struct Windows {
  explicit Windows(int count) : c(xcb_connect(nullptr, nullptr)) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    for (int i = 0; i < count; ++i) {
      const xcb_window_t w = xcb_generate_id(c);
      const std::uint32_t values[] = {screen->white_pixel};
      xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, std::int16_t(20 * i), std::int16_t(10 * i), 300,
                        200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
      const std::string name = "window " + std::to_string(i);
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                          std::uint32_t(name.size()), name.data());
      xcb_map_window(c, w);
    }
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // all made
  }
  ~Windows() { xcb_disconnect(c); }
  xcb_connection_t* c;
};

void press_lookups(benchmark::State& state, bool shared) {
  if (!press_display_up()) return state.SkipWithError("Xvfb did not start");
  const int count = int(state.range(0));
  Windows made(count);
  auto connection = Connection::open();
  auto server = server_seam().scoped(make_server(connection));
  auto workspace = target::platform::x11::make_workspace(connection);
  const double x = 20.0 * (count - 1) + 10, y = 10.0 * (count - 1) + 10;
  for (auto _ : state) {
    std::optional<SharedListing> listing;
    if (shared) listing.emplace();
    auto under = connection->at(x, y);  // the pointer lookup
    const auto pid = std::int32_t(under ? under->pid : 0);
    benchmark::DoNotOptimize(workspace->running(pid));  // the press host
    benchmark::DoNotOptimize(windows::on_screen());     // the press scope
    for (const Listed& w : windows::on_screen())        // the never-recorded check
      if (w.bounds.x <= x && x < w.bounds.x + w.bounds.width) {
        benchmark::DoNotOptimize(workspace->running(w.pid));
        break;
      }
  }
  state.counters["windows"] = count;
}

void BM_PressLookupsShared(benchmark::State& state) { press_lookups(state, true); }
void BM_PressLookupsEachAlone(benchmark::State& state) { press_lookups(state, false); }
BENCHMARK(BM_PressLookupsShared)->Arg(3)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PressLookupsEachAlone)->Arg(3)->Arg(30)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace recorder_core::capture::windows::platform::x11
