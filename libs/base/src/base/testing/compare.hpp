#pragma once
// The two sides of a benchmark's comparison, timed in turn within one run so that the machine's
// load falls on both alike, each side's median and spread over the repetitions, and the line
// that says whether the ratio holds its aim.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

// Wall-clock seconds: for work spread over threads or waiting on a peer.
template <class F>
double seconds_of(F&& work) {
  const auto start = std::chrono::steady_clock::now();
  std::forward<F>(work)();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double thread_cpu_now() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Seconds of this thread's processor time: for work done on the calling thread, which other
// programs on a busy machine slow down far less than they stretch the wall clock.
template <class F>
double cpu_seconds_of(F&& work) {
  const double start = thread_cpu_now();
  std::forward<F>(work)();
  return thread_cpu_now() - start;
}

inline double children_cpu_now() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// The processor time of the child processes the work started and waited for: a command's
// side measured as the calling thread's is.
template <class F>
double children_cpu_seconds_of(F&& work) {
  const double start = children_cpu_now();
  std::forward<F>(work)();
  return children_cpu_now() - start;
}

// Whether the allocator keeps what it took between calls (its trim and map thresholds pinned
// high), so that a call on a large input costs the algorithm's work and not the kernel handing
// the same pages back and forth; set once, on first use.
inline bool allocator_pinned() {
  static const bool pinned = mallopt(M_TRIM_THRESHOLD, 1 << 30) == 1 && mallopt(M_MMAP_THRESHOLD, 1 << 30) == 1;
  return pinned;
}

struct Compared {
  Spread ours;
  Spread theirs;
  Spread ratios;  // of each repetition's two sides, taken one just after the other
  double ratio() const { return theirs.median > 0 ? ours.median / theirs.median : 0; }
};

// Each side does one repetition of its work and answers the seconds that count; which side
// goes first alternates, so neither always finds the caches warm.
inline Compared compared(int repetitions, const std::function<double()>& ours, const std::function<double()>& theirs) {
  std::vector<double> a, b, r;
  for (int i = 0; i < repetitions; ++i) {
    if (i % 2 == 0) {
      a.push_back(ours());
      b.push_back(theirs());
    } else {
      b.push_back(theirs());
      a.push_back(ours());
    }
    if (b.back() > 0) r.push_back(a.back() / b.back());
  }
  return {spread_of(std::move(a)), spread_of(std::move(b)), spread_of(std::move(r))};
}

// At least five repetitions, so the median stands apart from the spread.
inline constexpr int kRepetitions = 5;

// The ratio, its spread over the paired repetitions and the aim, as the end of the
// benchmark's line reads: "ratio 1.12 [1.08-1.19] aim 1.30 holds".
inline std::string verdict(const Compared& c, double aim) {
  char text[128];
  std::snprintf(text, sizeof text, "ratio %.2f [%.2f-%.2f] aim %.2f %s", c.ratio(), c.ratios.low, c.ratios.high, aim,
                c.ratio() <= aim ? "holds" : "misses");
  return text;
}

// The comparison as a benchmark's counters: both sides' medians and spreads in milliseconds,
// the ratio of ours to theirs, the aim it must not pass, and whether it holds; the verdict
// is the line's label, its last words.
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
  state.SetLabel(verdict(c, aim));
}

}  // namespace base::testing
