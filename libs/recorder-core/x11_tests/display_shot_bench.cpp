// One full-screen display shot through the X11 capture system, against the bare MIT-SHM
// request for the same root on the same virtual display.
#include <benchmark/benchmark.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <future>
#include <optional>

#include "recorder_core/capture/displays/platform/linux_x11.hpp"
#include "recorder_core/capture/screen_capture_kit/platform/linux_x11.hpp"
#include "recorder_core/capture/windows/platform/linux_x11.hpp"
#include "webdriver.hpp"

namespace recorder_core::capture::screen_capture_kit::platform::x11 {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A virtual display of that size for the whole run.
bool display_up() {
  static std::optional<shell::testing::VirtualDisplay> xvfb;
  static bool tried = false;
  if (!tried) {
    tried = true;
    auto started = shell::testing::start_xvfb(std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24");
    if (started) {
      setenv("DISPLAY", started->display.c_str(), 1);
      xvfb.emplace(std::move(*started));
    }
  }
  return xvfb.has_value();
}

void BM_BackendDisplayShot(benchmark::State& state) {
  if (!display_up()) return state.SkipWithError("Xvfb did not start");
  auto connection = windows::platform::x11::Connection::open();
  auto system = make_system(connection);
  auto outputs = displays::platform::x11::outputs(*connection);
  Filter filter;
  filter.form = Filter::Form::excluding_windows;
  filter.display = outputs->front().number;
  Configuration configuration;
  configuration.width = kWidth;
  configuration.height = kHeight;
  for (auto _ : state) {
    std::promise<bool> done;
    system->screenshot(filter, configuration, [&](std::optional<Image> image, std::optional<SystemError>) {
      done.set_value(image && image->data);
    });
    if (!done.get_future().get()) return state.SkipWithError("no image");
  }
}
BENCHMARK(BM_BackendDisplayShot)->Unit(benchmark::kMillisecond);

void BM_BareShmGetImage(benchmark::State& state) {
  if (!display_up()) return state.SkipWithError("Xvfb did not start");
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const std::size_t bytes = std::size_t(kWidth) * kHeight * 4;
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  void* address = shmat(id, nullptr, 0);
  const xcb_shm_seg_t segment = xcb_generate_id(c);
  std::free(xcb_request_check(c, xcb_shm_attach_checked(c, segment, std::uint32_t(id), 0)));
  shmctl(id, IPC_RMID, nullptr);
  for (auto _ : state) {
    auto* reply = xcb_shm_get_image_reply(
        c, xcb_shm_get_image(c, root, 0, 0, kWidth, kHeight, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0), nullptr);
    benchmark::DoNotOptimize(static_cast<char*>(address)[bytes / 2]);
    std::free(reply);
  }
  xcb_shm_detach(c, segment);
  shmdt(address);
  xcb_disconnect(c);
}
BENCHMARK(BM_BareShmGetImage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace recorder_core::capture::screen_capture_kit::platform::x11
