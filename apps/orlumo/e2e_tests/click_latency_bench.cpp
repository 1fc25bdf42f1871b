// Click-to-step latency on the real desktop: the program records the Orders window while
// xdotool clicks "Save draft", each press timed until that step's frame lands in the
// recording's folder. Beside it, the parts of one step measured alone in this process on a root
// grab of the same desktop: the X11 grab, the text recognition, the redaction of what was read
// and the WebP encode, and their sum. Run under `taskset -c 0,1` on a busy machine.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/names.hpp"
#include "orders_desktop.hpp"
#include "recorder_core/capture/ocr.hpp"
#include "recorder_core/capture/pii.hpp"
#include "recorder_core/capture/redact/redacted.hpp"
#include "recorder_core/capture/sample/values.hpp"
#include "recorder_core/capture/screen_capture_kit.hpp"
#include "recorder_core/capture/screen_capture_kit/platform/linux_x11.hpp"
#include "recorder_core/capture/displays/platform/linux_x11.hpp"
#include "recorder_core/capture/unblurred.hpp"
#include "recorder_core/capture/windows/platform/linux_x11.hpp"

namespace travoline_orlumo::e2e {
namespace {

namespace fs = std::filesystem;
namespace capture = recorder_core::capture;
namespace ocr = capture::ocr;
namespace redact = capture::redact;
namespace frame = capture::frame;
namespace kit = capture::screen_capture_kit;
using Clock = std::chrono::steady_clock;

constexpr int kClicks = 50;

// The one desktop and recording of the whole run, and what the benchmarks leave for the sum.
struct Run {
  std::unique_ptr<OrdersDesktop> desktop;
  fs::path recording;
  std::string why;
  std::map<std::string, double> median_ms;  // per part measured alone
  double p95_ms = 0;
};

Run* RUN = nullptr;

Run& run_state() {
  static Run* r = RUN = [] {
    auto* run = new Run;
    auto started = OrdersDesktop::start();
    if (!started) {
      run->why = started.error().why;
      return run;
    }
    run->desktop = std::move(*started);
    setenv("DISPLAY", run->desktop->display().c_str(), 1);
    auto chose = run->desktop->invoke("choose_target",
                                      {{"pick", {{"kind", "app"}, {"pid", run->desktop->orders_pid()}}}});
    auto began = run->desktop->invoke("start_session");
    if (chose.contains("rejected") || began.value("outcome", "") != "started" || !began.contains("session")) {
      run->why = "the recording did not start: " + began.dump();
      run->desktop.reset();
      return run;
    }
    run->recording = began["session"]["folder"].get<std::string>();
    return run;
  }();
  return *r;
}

double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The nearest-rank percentile.
double percentile_of(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  const std::size_t rank = std::size_t(std::ceil(p / 100 * double(v.size())));
  return v[std::max<std::size_t>(rank, 1) - 1];
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Reads inotify events of the recording's folder until a frame is renamed into place, or
// the deadline passes; when it came.
std::optional<Clock::time_point> frame_landed(int watch, Clock::time_point until) {
  alignas(inotify_event) char buf[4096];
  while (Clock::now() < until) {
    pollfd p{watch, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (poll(&p, 1, int(std::max<long>(left, 1))) != 1) continue;
    const ssize_t n = ::read(watch, buf, sizeof buf);
    const auto at = Clock::now();
    for (ssize_t i = 0; i < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + i);
      const std::string name = e->len ? e->name : "";
      if (name.size() > 5 && name[0] != '.' && name.ends_with(".webp")) return at;
      i += ssize_t(sizeof(inotify_event) + e->len);
    }
  }
  return std::nullopt;
}

// Each iteration is one press of "Save draft" until its frame is in the recording's folder;
// the next press waits for the step's event too, so presses never overlap.
void BM_ClickToStepFrame(benchmark::State& state) {
  Run& run = run_state();
  if (!run.desktop) return state.SkipWithError(run.why.c_str());
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0 || inotify_add_watch(watch, run.recording.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0)
    return state.SkipWithError("the recording's folder cannot be watched");
  const Place button = run.desktop->at("button");
  std::vector<double> latencies;
  std::size_t steps = run.desktop->steps_seen(0, std::chrono::seconds(1)).size();
  for (auto _ : state) {
    // A few pixels apart each time, so no two presses read as one double click.
    const int k = int(latencies.size());
    const int x = button.x + 4 + (k * 7) % std::max(1, button.width - 8);
    xdotool({"mousemove", std::to_string(x), std::to_string(button.cy() + (k % 3) - 1)});
    const auto pressed = Clock::now();
    if (xdotool({"click", "1"}) != 0) return state.SkipWithError("xdotool failed");
    const auto landed = frame_landed(watch, pressed + std::chrono::seconds(20));
    if (!landed) return state.SkipWithError("no frame for a press");
    const double ms = std::chrono::duration<double, std::milli>(*landed - pressed).count();
    latencies.push_back(ms);
    state.SetIterationTime(ms / 1000);
    ++steps;
    if (run.desktop->steps_seen(steps).size() < steps) return state.SkipWithError("no step for a press");
  }
  close(watch);
  run.p95_ms = percentile_of(latencies, 95);
  state.counters["median_ms"] = median_of(latencies);
  state.counters["p95_ms"] = run.p95_ms;
  state.counters["max_ms"] = *std::max_element(latencies.begin(), latencies.end());
}

// The parts alone, each timed per run and its median kept for the sum. A part that first
// copies its input moves `start` past the copy: the pipeline hands its frame on by moving it.
template <typename Part>
void time_part(benchmark::State& state, const char* name, Part part) {
  std::vector<double> times;
  for (auto _ : state) {
    auto start = Clock::now();
    if (!part(start)) return state.SkipWithError("the part failed");
    times.push_back(ms_since(start));
    state.SetIterationTime(times.back() / 1000);
  }
  run_state().median_ms[name] = median_of(times);
  state.counters["median_ms"] = median_of(times);
}

// The root of the display through the X11 capture system, as the pipeline takes a shot.
struct Grabber {
  std::shared_ptr<capture::windows::platform::x11::Connection> connection =
      capture::windows::platform::x11::Connection::open();
  std::shared_ptr<kit::platform::ContentSystem> system = kit::platform::x11::make_system(connection);
  kit::platform::Filter filter;
  kit::platform::Configuration configuration{.width = kScreenWidth, .height = kScreenHeight};
  Grabber() {
    filter.form = kit::platform::Filter::Form::excluding_windows;
    if (auto outputs = capture::displays::platform::x11::outputs(*connection); outputs && !outputs->empty())
      filter.display = outputs->front().number;
  }
  std::optional<frame::Grabbed> grab() {
    std::promise<std::optional<frame::Grabbed>> done;
    system->screenshot(filter, configuration, [&](std::optional<kit::platform::Image> image, auto) {
      std::optional<frame::Grabbed> out;
      if (image && image->data)
        if (auto g = kit::grabbed(*image, {0, 0, double(kScreenWidth), double(kScreenHeight)})) out = std::move(*g);
      done.set_value(std::move(out));
    });
    return done.get_future().get();
  }
};

std::unique_ptr<Grabber> GRABBER;

Grabber& grabber() {
  if (!GRABBER) GRABBER = std::make_unique<Grabber>();
  return *GRABBER;
}

// One frame of the desktop as it is after the clicks, the input of every later part.
const frame::Grabbed& shot() {
  static const frame::Grabbed* s = [] {
    auto g = grabber().grab();
    return g ? new frame::Grabbed(std::move(*g)) : new frame::Grabbed;
  }();
  return *s;
}

// What the recogniser read of that frame, answered again without reading, so the redaction
// alone works on the real lines.
class Replayed final : public ocr::TextRecognizer {
 public:
  explicit Replayed(ocr::Answer answer) : answer_(std::move(answer)) {}
  ocr::Answer read(ocr::Image, ocr::Ranges) const override { return answer_; }

 private:
  ocr::Answer answer_;
};

const ocr::Answer& read_once() {
  static const ocr::Answer* a = new ocr::Answer(
      ocr::RECOGNIZER.read({shot().pixels, shot().width, shot().height}, capture::pii::ranges));
  return *a;
}

std::expected<redact::Redacted, ocr::Unread> redacted_with(const ocr::TextRecognizer& recognizer,
                                                           Clock::time_point* start = nullptr) {
  frame::Grabbed copy = shot();
  if (start) *start = Clock::now();
  return redact::redact(std::move(copy), {}, capture::unblurred::IN_FORCE.load(), capture::sample::in_force(),
                        recognizer);
}

bool desktop_up(benchmark::State& state) {
  if (!run_state().desktop) {
    state.SkipWithError(run_state().why.c_str());
    return false;
  }
  if (shot().width != unsigned(kScreenWidth)) {
    state.SkipWithError("no root grab");
    return false;
  }
  return true;
}

void BM_PartGrab(benchmark::State& state) {
  if (!desktop_up(state)) return;
  time_part(state, "grab", [](Clock::time_point&) { return grabber().grab().has_value(); });
}
BENCHMARK(BM_PartGrab)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PartTextRecognition(benchmark::State& state) {
  if (!desktop_up(state)) return;
  ocr::warm_up();
  if (!read_once()) return state.SkipWithError("the recogniser did not read the frame");
  time_part(state, "recognition", [](Clock::time_point&) {
    auto lines = ocr::RECOGNIZER.read({shot().pixels, shot().width, shot().height}, capture::pii::ranges);
    if (!lines) fmt::print(stderr, "the recogniser: {}\n", base::code_of(lines.error()));
    return lines.has_value();
  });
}
BENCHMARK(BM_PartTextRecognition)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PartRedaction(benchmark::State& state) {
  if (!desktop_up(state) || !read_once()) return state.SkipWithError("nothing read to redact");
  const Replayed replayed(read_once());
  state.counters["lines"] = double(read_once()->size());
  time_part(state, "redaction", [&](Clock::time_point& start) { return redacted_with(replayed, &start).has_value(); });
}
BENCHMARK(BM_PartRedaction)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PartEncode(benchmark::State& state) {
  if (!desktop_up(state) || !read_once()) return state.SkipWithError("nothing read to redact");
  const Replayed replayed(read_once());
  auto redacted = redacted_with(replayed);
  if (!redacted) return state.SkipWithError("the frame did not redact");
  time_part(state, "encode", [&](Clock::time_point& start) {
    redact::Redacted copy = *redacted;
    start = Clock::now();
    auto made = std::move(copy).padded_to(std::nullopt).encode();
    benchmark::DoNotOptimize(made);
    return made.has_value();
  });
}
BENCHMARK(BM_PartEncode)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

// After the parts: the program keeps working on its steps for a while after the last press.
BENCHMARK(BM_ClickToStepFrame)->Iterations(kClicks)->UseManualTime()->Unit(benchmark::kMillisecond);

// The sum of the parts' medians against the presses' 95th percentile.
void BM_PartsSummed(benchmark::State& state) {
  double sum = 0;
  for (auto& [name, ms] : run_state().median_ms) {
    sum += ms;
    state.counters[name + "_ms"] = ms;
  }
  for (auto _ : state) state.SetIterationTime(sum / 1000);
  if (run_state().median_ms.size() != 4 || run_state().p95_ms == 0) return state.SkipWithError("a part is missing");
  state.counters["sum_ms"] = sum;
  state.counters["p95_ms"] = run_state().p95_ms;
  state.counters["p95_over_sum"] = run_state().p95_ms / sum;
  state.counters["within_1_25"] = run_state().p95_ms <= 1.25 * sum ? 1 : 0;
}
BENCHMARK(BM_PartsSummed)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// The display's clients go before the display does.
void end_run() {
  GRABBER.reset();
  if (RUN) RUN->desktop.reset();
}

}  // namespace travoline_orlumo::e2e

int main(int argc, char** argv) {
  shell::testing::in_own_session(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  travoline_orlumo::e2e::end_run();
  benchmark::Shutdown();
  return 0;
}
