// The library's listing and search over one root of 10,000 guides of 10 steps, each paired in
// one iteration with reading the same manifests whole and parsing them with the strict JSON
// reader on one thread (the anchor), alternating which goes first. The counters give the ratio
// of the summed times.
//
// "cards_in_cold" lists with nothing kept from an earlier listing; "cards_in_again" lists the
// unchanged library again, as a page that reloads on every change does; "search_cold" and
// "search_again" look for a query no guide holds, the same two ways.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "base/json.hpp"
#include "pqz/testing/paired.hpp"
#include "recorder_core/session/library.hpp"
#include "recorder_core/session/testing/bench_library.hpp"

namespace {

namespace fs = std::filesystem;
namespace library = recorder_core::session::library;
namespace guides = recorder_core::session::testing;

using guides::bench::anchor;
using guides::bench::kGuides;
using guides::bench::setup;

template <class Ours>
void run(benchmark::State& state, bool cold, Ours ours) {
  setup();
  library::forget_read_manifests();
  (void)library::cards_in({setup().root});  // what a listing keeps, for the warm runs
  pqz::testing::Pair pair;
  std::size_t i = 0;
  for (auto _ : state) {
    const bool ok = pqz::testing::paired(state, pair, i++, ours, anchor, [&] {
      if (cold) library::forget_read_manifests();
    });
    if (!ok) {
      state.SkipWithError("a listing failed");
      return;
    }
  }
  pair.report(state, "anchor_ms");
}

bool listed() { return library::cards_in({setup().root}).at(0).size() == kGuides; }
bool searched() { return library::search(setup().root, "nowhere in any guide").empty(); }

void cards_in_cold(benchmark::State& state) { run(state, true, listed); }
void cards_in_again(benchmark::State& state) { run(state, false, listed); }
void search_cold(benchmark::State& state) { run(state, true, searched); }
void search_again(benchmark::State& state) { run(state, false, searched); }

BENCHMARK(cards_in_cold)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(cards_in_again)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(search_cold)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(search_again)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
