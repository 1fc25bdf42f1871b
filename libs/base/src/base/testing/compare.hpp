#pragma once
// The two sides of a benchmark's comparison, timed in turn within one run so that the machine's
// load falls on both alike, each side's median and spread over the repetitions, and the line
// that says whether the ratio holds its aim.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace base::testing {

struct Spread {
  double median = 0;
  double low = 0;
  double high = 0;
};

inline Spread spread_of(std::vector<double> seconds) {
  if (seconds.empty()) return {};
  std::ranges::sort(seconds);
  const std::size_t n = seconds.size();
  const double median = n % 2 ? seconds[n / 2] : (seconds[n / 2 - 1] + seconds[n / 2]) / 2;
  return {median, seconds.front(), seconds.back()};
}

template <class F>
double seconds_of(F&& work) {
  const auto start = std::chrono::steady_clock::now();
  std::forward<F>(work)();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Compared {
  Spread ours;
  Spread theirs;
  double ratio() const { return theirs.median > 0 ? ours.median / theirs.median : 0; }
};

// Each side does one repetition of its work and answers the seconds that count; which side
// goes first alternates, so neither always finds the caches warm.
inline Compared compared(int repetitions, const std::function<double()>& ours, const std::function<double()>& theirs) {
  std::vector<double> a, b;
  for (int i = 0; i < repetitions; ++i) {
    if (i % 2 == 0) {
      a.push_back(ours());
      b.push_back(theirs());
    } else {
      b.push_back(theirs());
      a.push_back(ours());
    }
  }
  return {spread_of(std::move(a)), spread_of(std::move(b))};
}

// At least five repetitions, so the median stands apart from the spread.
inline constexpr int kRepetitions = 5;

// The comparison as a benchmark's counters: both sides' medians and spreads in milliseconds,
// the ratio of ours to theirs, the aim it must not pass, and whether it holds.
inline void report(benchmark::State& state, const Compared& c, double aim) {
  auto ms = [](double s) { return benchmark::Counter(s * 1e3); };
  state.counters["ours_ms"] = ms(c.ours.median);
  state.counters["ours_lo"] = ms(c.ours.low);
  state.counters["ours_hi"] = ms(c.ours.high);
  state.counters["theirs_ms"] = ms(c.theirs.median);
  state.counters["theirs_lo"] = ms(c.theirs.low);
  state.counters["theirs_hi"] = ms(c.theirs.high);
  state.counters["ratio"] = c.ratio();
  state.counters["aim"] = aim;
  state.counters["holds"] = c.ratio() <= aim ? 1 : 0;
}

}  // namespace base::testing
