// Click-to-step latency on the real desktop: the program records the Orders window while
// "Save draft" is clicked, each press timed from when it was sent to the display server (by
// XTEST from this process, so no helper's start is counted) until that step's frame lands in
// the recording's folder. Before each press, the parts of one step are measured alone in this
// process on the same grab the pipeline takes: the X11 grab of the Orders window, the text
// recognition, the redaction of what was read and the WebP encode. Taking both in turn lets
// them see the same machine, however busy it is. The program logs each press's road (when each
// stage was passed, on the steady clock this process shares); at the end the roads of the
// median and the 95th-percentile press and each stage's median are printed, in ms after
// the press. Five runs of 50 presses; the last line sets the runs' median p95 against the
// median of their sums of the parts, with the runs' spread. Run on all cores and under
// `taskset -c 0,1`: see the README.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/testing/compare.hpp"
#include "orders_desktop.hpp"
#include "recorder_core/capture/ocr.hpp"
#include "recorder_core/capture/redact/redacted.hpp"
#include "recorder_core/capture/sample/values.hpp"
#include "recorder_core/capture/screen_capture_kit.hpp"
#include "recorder_core/capture/system_backends.hpp"
#include "recorder_core/capture/unblurred.hpp"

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

// Each run's p95 latency and its sum of the parts' medians, in seconds.
std::vector<double> RUN_P95S, RUN_SUMS;

// The one desktop and recording of the run.
struct Run {
  std::unique_ptr<OrdersDesktop> desktop;
  fs::path recording;
  std::string why;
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
    // This process grabs through the same capture system the program installs.
    (void)capture::install_system_backends();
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

// The pointer's button pressed and released at (x, y) as a device would, sent on a
// connection of this process; when the press left for the server. None when the display
// has no XTEST.
class Presser {
 public:
  explicit Presser(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
    if (xcb_connection_has_error(c_)) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    auto version = xcb_test_get_version_reply(c_, xcb_test_get_version(c_, 2, 2), nullptr);
    ok_ = version != nullptr;
    std::free(version);
  }
  ~Presser() { xcb_disconnect(c_); }
  Presser(const Presser&) = delete;
  Presser& operator=(const Presser&) = delete;
  bool ok() const { return ok_; }

  std::optional<Clock::time_point> click(int x, int y) {
    xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, std::int16_t(x), std::int16_t(y), 0);
    // The motion is in place before the press is timed.
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    const auto sent = Clock::now();
    xcb_test_fake_input(c_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    if (xcb_flush(c_) <= 0) return std::nullopt;
    return sent;
  }

 private:
  xcb_connection_t* c_;
  xcb_window_t root_ = 0;
  bool ok_ = false;
};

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

// One press's road as the program logged it: the tap's time on the steady clock, in ms, and
// each stage passed, in ms after the tap, in the order passed.
struct Road {
  double tapped = 0;
  std::vector<std::pair<std::string, double>> stages;
};

// The roads in the program's log, in the order the presses were kept.
std::vector<Road> roads_in(const fs::path& log) {
  std::vector<Road> out;
  std::ifstream in(log);
  const std::string mark = "a press's road: tapped at ";
  for (std::string line; std::getline(in, line);) {
    const auto at = line.find(mark);
    if (at == std::string::npos) continue;
    Road road;
    std::istringstream rest(line.substr(at + mark.size()));
    std::string unit;
    rest >> road.tapped >> unit;  // "<ms> ms;"
    for (std::string name, value; rest >> name >> value;) {
      if (!value.empty() && (value.back() == ',' || value.back() == ';')) value.pop_back();
      road.stages.emplace_back(name, std::atof(value.c_str() + (value[0] == '+' ? 1 : 0)));
    }
    out.push_back(std::move(road));
  }
  return out;
}

// One step's parts, each alone and in the pipeline's order, on a grab of the Orders window as
// a recording aimed at its app takes it.
struct Parts {
  double grab = 0, recognition = 0, redaction = 0, encode = 0;
};

std::optional<Parts> parts_alone(const Place& button) {
  Parts parts;
  auto start = Clock::now();
  auto grabbed = kit::frame_of({kit::Subject::App{double(button.cx()), double(button.cy()),
                                                  run_state().desktop->orders_pid()}});
  parts.grab = ms_since(start);
  if (!grabbed) return std::nullopt;
  start = Clock::now();
  auto lines = redact::read_text(*grabbed, ocr::RECOGNIZER);
  parts.recognition = ms_since(start);
  if (!lines) return std::nullopt;
  start = Clock::now();
  auto redacted = redact::redact(std::move(*grabbed), std::move(*lines), {}, capture::unblurred::IN_FORCE.load(),
                                 capture::sample::in_force());
  parts.redaction = ms_since(start);
  if (!redacted) return std::nullopt;
  start = Clock::now();
  auto made = std::move(*redacted).padded_to(std::nullopt).encode();
  parts.encode = ms_since(start);
  if (!made) return std::nullopt;
  return parts;
}

// The roads of the presses, from when each was sent: those of the median and the 95th-percentile
// press whole, then each stage's median over the presses; when fewer roads were logged than
// there were presses, only that is said.
void print_roads(const fs::path& log, const std::vector<double>& pressed_at, const std::vector<double>& latencies) {
  const auto roads = roads_in(log);
  if (roads.size() < pressed_at.size()) {
    std::printf("press roads: %zu logged for %zu presses\n", roads.size(), pressed_at.size());
    return;
  }
  // The presses are the last ones kept; each road measured from when its press was sent.
  const std::size_t first = roads.size() - pressed_at.size();
  std::map<std::string, std::vector<double>> by_stage;
  std::vector<std::string> order{"tapped"};
  for (std::size_t i = 0; i < pressed_at.size(); ++i) {
    const Road& road = roads[first + i];
    const double tap = road.tapped - pressed_at[i];
    by_stage["tapped"].push_back(tap);
    for (const auto& [name, after] : road.stages) {
      if (!by_stage.contains(name)) order.push_back(name);
      by_stage[name].push_back(tap + after);
    }
    by_stage["landed"].push_back(latencies[i]);
  }
  order.push_back("landed");
  // The road of the press nearest a latency: the median's, and the 95th percentile's.
  auto nearest = [&](double to) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < latencies.size(); ++i)
      if (std::abs(latencies[i] - to) < std::abs(latencies[at] - to)) at = i;
    return at;
  };
  for (const auto& [what, at] : {std::pair{"median", nearest(median_of(latencies))},
                                 std::pair{"95th percentile", nearest(percentile_of(latencies, 95))}}) {
    const Road& one = roads[first + at];
    std::printf("the %s press's road (ms after the press was sent): tapped %.1f", what, one.tapped - pressed_at[at]);
    for (const auto& [name, after] : one.stages)
      std::printf(", %s %.1f", name.c_str(), one.tapped - pressed_at[at] + after);
    std::printf(", landed %.1f\n", latencies[at]);
  }
  std::printf("each stage's median (ms after the press was sent):");
  for (const auto& name : order) std::printf(" %s %.1f", name.c_str(), median_of(by_stage[name]));
  std::printf("\n");
}

// Each iteration is the parts alone, then one press of "Save draft" until its frame is in the
// recording's folder; the next waits for the step's event too, so presses never overlap.
void BM_ClickToStepFrame(benchmark::State& state) {
  Run& run = run_state();
  if (!run.desktop) return state.SkipWithError(run.why.c_str());
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0 || inotify_add_watch(watch, run.recording.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0)
    return state.SkipWithError("the recording's folder cannot be watched");
  const Place button = run.desktop->at("button");
  ocr::warm_up();
  if (!parts_alone(button)) return state.SkipWithError("the parts failed on the Orders window");
  std::vector<double> latencies, grab, recognition, redaction, encode, sums;
  std::vector<double> pressed_at;  // the steady clock's ms when each press was sent
  std::size_t steps = run.desktop->steps_seen(0, std::chrono::seconds(1)).size();
  Presser presser(run.desktop->display());
  if (!presser.ok()) return state.SkipWithError("the display has no XTEST");
  for (auto _ : state) {
    const auto parts = parts_alone(button);
    if (!parts) return state.SkipWithError("the parts failed on the Orders window");
    grab.push_back(parts->grab);
    recognition.push_back(parts->recognition);
    redaction.push_back(parts->redaction);
    encode.push_back(parts->encode);
    sums.push_back(parts->grab + parts->recognition + parts->redaction + parts->encode);

    // A few pixels apart each time, so no two presses read as one double click.
    const int k = int(latencies.size());
    const int x = button.x + 4 + (k * 7) % std::max(1, button.width - 8);
    const auto sent = presser.click(x, button.cy() + (k % 3) - 1);
    if (!sent) return state.SkipWithError("the press could not be sent");
    const auto pressed = *sent;
    pressed_at.push_back(std::chrono::duration<double, std::milli>(pressed.time_since_epoch()).count());
    const auto landed = frame_landed(watch, pressed + std::chrono::seconds(20));
    if (!landed) return state.SkipWithError("no frame for a press");
    const double ms = std::chrono::duration<double, std::milli>(*landed - pressed).count();
    latencies.push_back(ms);
    state.SetIterationTime(ms / 1000);
    ++steps;
    if (run.desktop->steps_seen(steps).size() < steps) return state.SkipWithError("no step for a press");
  }
  close(watch);
  const double p95 = percentile_of(latencies, 95);
  const double sum = median_of(grab) + median_of(recognition) + median_of(redaction) + median_of(encode);
  state.counters["median_ms"] = median_of(latencies);
  state.counters["p95_ms"] = p95;
  state.counters["max_ms"] = *std::max_element(latencies.begin(), latencies.end());
  state.counters["grab_ms"] = median_of(grab);
  state.counters["recognition_ms"] = median_of(recognition);
  state.counters["redaction_ms"] = median_of(redaction);
  state.counters["encode_ms"] = median_of(encode);
  state.counters["sum_ms"] = sum;
  state.counters["p95_over_sum"] = p95 / sum;
  RUN_P95S.push_back(p95 / 1000);
  RUN_SUMS.push_back(sum / 1000);
  state.counters["within_1_25"] = p95 <= 1.25 * sum ? 1 : 0;
  // The parts alone spread too, as the machine's pace does: tail against tail, middle against
  // middle, shows what the pipeline itself adds.
  state.counters["sum_p95_ms"] = percentile_of(sums, 95);
  state.counters["p95_over_sum_p95"] = p95 / percentile_of(sums, 95);
  state.counters["median_over_sum"] = median_of(latencies) / median_of(sums);
  print_roads(run.desktop->log(), pressed_at, latencies);
  char verdict[160];
  std::snprintf(verdict, sizeof verdict, "ratio %.2f (p95 %.0f ms over the parts' %.0f ms) aim 1.25 %s", p95 / sum,
                p95, sum, p95 <= 1.25 * sum ? "holds" : "misses");
  state.SetLabel(verdict);
}
BENCHMARK(BM_ClickToStepFrame)
    ->Iterations(kClicks)
    ->Repetitions(base::testing::kRepetitions)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The display's clients go before the display does.
void end_run() {
  if (RUN) RUN->desktop.reset();
}

// The runs' median p95 against the median of their sums, each run's ratio giving the spread.
void print_verdict() {
  if (RUN_P95S.empty()) return;
  std::vector<double> ratios;
  for (std::size_t i = 0; i < RUN_P95S.size(); ++i) ratios.push_back(RUN_P95S[i] / RUN_SUMS[i]);
  const base::testing::Compared c{base::testing::spread_of(RUN_P95S), base::testing::spread_of(RUN_SUMS),
                                  base::testing::spread_of(ratios)};
  std::printf("click to step over %zu runs of %d presses: p95 %.0f ms [%.0f-%.0f] over the parts' %.0f ms: %s\n",
              RUN_P95S.size(), kClicks, c.ours.median * 1e3, c.ours.low * 1e3, c.ours.high * 1e3,
              c.theirs.median * 1e3, base::testing::verdict(c, 1.25).c_str());
}

}  // namespace travoline_orlumo::e2e

int main(int argc, char** argv) {
  shell::testing::in_own_session(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  travoline_orlumo::e2e::end_run();
  travoline_orlumo::e2e::print_verdict();
  benchmark::Shutdown();
  return 0;
}
