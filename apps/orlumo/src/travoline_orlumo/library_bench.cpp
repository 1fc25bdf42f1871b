// "libraries_view" over the data folder's own library of 10,000 guides of 10 steps, paired in
// one iteration with the library benchmark's anchor (reading the same manifests whole and
// parsing them with the strict JSON reader), alternating which goes first. The counters give
// the ratio of the summed times; the aim is at most 2.
#include <benchmark/benchmark.h>

#include "pqz/testing/paired.hpp"
#include "recorder_core/session/testing/bench_library.hpp"
#include "shell/platform/headless.hpp"
#include "travoline_orlumo/library.hpp"

namespace {

namespace bench = recorder_core::session::testing::bench;

void libraries_view(benchmark::State& state) {
  bench::setup();
  shell::platform::Headless::Options o;
  o.data_dir = bench::setup().folder;
  auto headless = shell::platform::Headless::make(o);
  shell::App app = *shell::Builder().build(shell::Context{}, headless);
  auto viewed = [&] {
    auto views = travoline_orlumo::library::libraries_view(app);
    return !views.empty() && views[0].guides == bench::kGuides;
  };
  pqz::testing::Pair pair;
  std::size_t i = 0;
  for (auto _ : state) {
    if (!pqz::testing::paired(state, pair, i++, viewed, bench::anchor)) {
      state.SkipWithError("the view did not list every guide");
      return;
    }
  }
  pair.report(state, "anchor_ms");
}

BENCHMARK(libraries_view)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
