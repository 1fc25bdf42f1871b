// Texts built to defeat naive look-ahead: each must stay linear in its length. The allocator
// keeps what it took between calls (its trim and map thresholds pinned), so a call's cost is
// the algorithm's, not the kernel handing pages back and forth.
#include <benchmark/benchmark.h>

#include <string>

#include "base/testing/compare.hpp"
#include "orlumo_ai/plain.hpp"

namespace {

std::string brackets(std::size_t n) { return std::string(n, '['); }

std::string growing_backtick_runs(std::size_t n) {
  std::string s;
  for (std::size_t k = 1; s.size() < n; ++k) s += std::string(k, '`') + "a";
  return s;
}

std::string star_a_underscore(std::size_t n) {
  std::string s;
  while (s.size() < n) s += "*a_";
  return s;
}

std::string nested_links(std::size_t depth) {
  std::string s(depth, '[');
  s += "x";
  for (std::size_t i = 0; i < depth; ++i) s += "](u)";
  return s;
}

template <std::string (*Make)(std::size_t)>
void plain_of(benchmark::State& state) {
  if (!base::testing::allocator_pinned()) return state.SkipWithError("the allocator's thresholds would not pin");
  const std::string text = Make(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(orlumo_ai::plain::plain(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// One 1 MiB text against sixteen of 64 KiB, the same bytes: linear work costs the same. Both
// sides are timed on this thread's processor time. Aim: the long text at most 1.25× the short
// ones.
template <std::string (*Make)(std::size_t)>
void growth_of(benchmark::State& state) {
  if (!base::testing::allocator_pinned()) return state.SkipWithError("the allocator's thresholds would not pin");
  const std::string large = Make(1 << 20), small = Make(1 << 16);
  const std::size_t times = large.size() / small.size();
  // Once each first: the first long text touches the pages the allocator then keeps.
  benchmark::DoNotOptimize(orlumo_ai::plain::plain(large));
  benchmark::DoNotOptimize(orlumo_ai::plain::plain(small));
  for (auto _ : state) {
    const auto c = base::testing::compared(
        base::testing::kRepetitions,
        [&] { return base::testing::cpu_seconds_of([&] { benchmark::DoNotOptimize(orlumo_ai::plain::plain(large)); }); },
        [&] {
          return base::testing::cpu_seconds_of([&] {
            for (std::size_t i = 0; i < times; ++i) benchmark::DoNotOptimize(orlumo_ai::plain::plain(small));
          });
        });
    base::testing::report(state, c, 1.25);
  }
}

BENCHMARK(plain_of<brackets>)->Range(1 << 16, 1 << 20);
BENCHMARK(plain_of<growing_backtick_runs>)->Range(1 << 16, 1 << 20);
BENCHMARK(plain_of<star_a_underscore>)->Range(1 << 16, 1 << 20);
BENCHMARK(plain_of<nested_links>)->Range(1 << 12, 100000);
BENCHMARK(growth_of<brackets>)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(growth_of<growing_backtick_runs>)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(growth_of<star_a_underscore>)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
