// One cycle of the outline's drawing with 40 windows on screen (ten of them the target app's),
// side by side with the window-list and display reads the cycle makes, alone.
#include <benchmark/benchmark.h>

#include "base/testing/compare.hpp"
#include "recorder_core/capture/displays/platform/fake.hpp"
#include "recorder_core/capture/windows.hpp"
#include "recorder_core/capture/windows/platform/fake.hpp"
#include "recorder_core/outline.hpp"
#include "recorder_core/outline/platform.hpp"

namespace {

namespace outline = recorder_core::outline;
namespace capture = recorder_core::capture;
using capture::windows::platform::FakeWindowServer;

constexpr int kCycles = 2000;

void BM_OutlineCycle(benchmark::State& state) {
  auto server = std::make_shared<FakeWindowServer>();
  std::vector<capture::windows::platform::Entry> entries;
  for (int i = 0; i < 40; ++i)
    entries.push_back(FakeWindowServer::entry(100 + i, i % 4 == 0 ? 40 : 50 + i, 0, 20.0 * i, 10.0 * i, 640, 480));
  server->set_on_screen(entries);
  auto scoped_server = capture::windows::platform::server_seam().scoped(server);
  auto report = std::make_shared<capture::displays::platform::FakeDisplayReport>();
  report->set_displays({{.number = 1, .bounds = {0, 0, 1512, 982}, .built_in = true, .width_mm = 302},
                        {.number = 2, .bounds = {1512, 0, 2560, 1440}}});
  auto scoped_report = capture::displays::platform::report_seam().scoped(report);

  outline::Follower follower(capture::target::Resolved{capture::target::Resolved::App{40}});
  base::clock::Instant now{};
  std::size_t drawn = 0;
  auto ours = [&] {
    return base::testing::seconds_of([&] {
      for (int i = 0; i < kCycles; ++i) {
        now += std::chrono::milliseconds(33);
        if (auto pieces = follower.cycle(now)) drawn += pieces->size();
      }
    });
  };
  auto reads = [&] {
    return base::testing::seconds_of([&] {
      for (int i = 0; i < kCycles; ++i) {
        const capture::windows::platform::SharedListing listing;
        benchmark::DoNotOptimize(capture::windows::on_screen());
        benchmark::DoNotOptimize(outline::platform::displays());
      }
    });
  };
  (void)ours();
  (void)reads();
  for (auto _ : state) {
    const auto c = base::testing::compared(base::testing::kRepetitions, ours, reads);
    base::testing::report(state, c, 1.2);
  }
  benchmark::DoNotOptimize(drawn);
}
BENCHMARK(BM_OutlineCycle)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
