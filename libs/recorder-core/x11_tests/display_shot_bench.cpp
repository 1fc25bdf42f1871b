// One full-screen display shot through the X11 capture system, against the bare MIT-SHM
// request for the same root on the same virtual display, and the bare opaque draw it makes.
#include <benchmark/benchmark.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/render.h>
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

// One screen's worth of shared memory, attached to the server.
struct Segment {
  explicit Segment(xcb_connection_t* c) : connection(c) {
    const int id = shmget(IPC_PRIVATE, kBytes, IPC_CREAT | 0600);
    address = shmat(id, nullptr, 0);
    segment = xcb_generate_id(c);
    std::free(xcb_request_check(c, xcb_shm_attach_checked(c, segment, std::uint32_t(id), 0)));
    shmctl(id, IPC_RMID, nullptr);
  }
  char middle() const { return static_cast<const char*>(address)[kBytes / 2]; }
  void detach() {
    xcb_shm_detach(connection, segment);
    shmdt(address);
  }
  static constexpr std::size_t kBytes = std::size_t(kWidth) * kHeight * 4;
  xcb_connection_t* connection;
  void* address = nullptr;
  xcb_shm_seg_t segment = 0;
};

void BM_BareShmGetImage(benchmark::State& state) {
  if (!display_up()) return state.SkipWithError("Xvfb did not start");
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  Segment shm(c);
  for (auto _ : state) {
    auto* reply = xcb_shm_get_image_reply(
        c, xcb_shm_get_image(c, root, 0, 0, kWidth, kHeight, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, shm.segment, 0),
        nullptr);
    benchmark::DoNotOptimize(shm.middle());
    std::free(reply);
  }
  shm.detach();
  xcb_disconnect(c);
}
BENCHMARK(BM_BareShmGetImage)->Unit(benchmark::kMillisecond);

// What the server's own pass costs when it also makes the pixels opaque, as the backend asks of
// it for a shot partly off the screen: the root drawn as BGRA into a shared-memory pixmap.
void BM_BareRenderToShm(benchmark::State& state) {
  if (!display_up()) return state.SkipWithError("Xvfb did not start");
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t root = screen->root;
  Segment shm(c);
  std::free(xcb_render_query_version_reply(c, xcb_render_query_version(c, 0, 11), nullptr));
  auto* formats = xcb_render_query_pict_formats_reply(c, xcb_render_query_pict_formats(c), nullptr);
  xcb_render_pictformat_t argb = 0, rootf = 0;
  for (auto f = xcb_render_query_pict_formats_formats_iterator(formats); f.rem; xcb_render_pictforminfo_next(&f)) {
    if (f.data->depth == 32 && f.data->direct.alpha_mask == 0xff && f.data->direct.red_shift == 16) argb = f.data->id;
    if (f.data->depth == 24 && f.data->direct.red_shift == 16) rootf = f.data->id;
  }
  std::free(formats);
  xcb_pixmap_t pixmap = xcb_generate_id(c);
  xcb_shm_create_pixmap(c, pixmap, root, kWidth, kHeight, 32, shm.segment, 0);
  xcb_render_picture_t dst = xcb_generate_id(c), src = xcb_generate_id(c);
  xcb_render_create_picture(c, dst, pixmap, argb, 0, nullptr);
  const std::uint32_t inferiors = XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS;
  xcb_render_create_picture(c, src, root, rootf, XCB_RENDER_CP_SUBWINDOW_MODE, &inferiors);
  for (auto _ : state) {
    std::free(xcb_request_check(
        c, xcb_render_composite_checked(c, XCB_RENDER_PICT_OP_SRC, src, 0, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight)));
    benchmark::DoNotOptimize(shm.middle());
  }
  shm.detach();
  xcb_disconnect(c);
}
BENCHMARK(BM_BareRenderToShm)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace recorder_core::capture::screen_capture_kit::platform::x11
