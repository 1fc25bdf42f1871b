// `find` on long lines of one shape, at 1, 10 and 100 KB: each should cost about ten times the
// one before it. And one frame of ordinary interface text, the common case. Last, a line of
// many secrets, keys and addresses at 100 KB and 1 MB against the engine running the same
// patterns over it alone: the detectors' own work on top of the engine's, and its growth. Those
// two keep the allocator's pages between calls (its thresholds pinned): at 1 MB glibc would
// hand a call's buffers back and fault them in again on the next, about 1,400 page faults a
// call that grow the time faster than the work.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/testing/compare.hpp"
#include "recorder_core/capture/pii.hpp"
#include "recorder_core/capture/pii/checks.hpp"
#include "recorder_core/capture/pii/patterns.hpp"

namespace {

using recorder_core::capture::pii::find;

// A fixed pseudo-random walk over an alphabet, so every run of the bench sees the same line.
std::string drawn_from(std::string_view alphabet, std::size_t size) {
  std::string line;
  line.reserve(size);
  std::uint32_t state = 0x9E3779B9u;
  while (line.size() < size) {
    state = state * 1664525u + 1013904223u;
    line += alphabet[(state >> 16) % alphabet.size()];
  }
  return line;
}

std::string repeated(std::string_view form, std::size_t size) {
  std::string line;
  line.reserve(size + form.size());
  while (line.size() < size) line += form;
  return line;
}

std::string letters(std::size_t size) {
  return drawn_from("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", size);
}
std::string digits(std::size_t size) { return drawn_from("0123456789", size); }
std::string base64url(std::size_t size) {
  return drawn_from("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", size);
}
std::string streets(std::size_t size) { return repeated("12 Baker Street ", size); }
std::string towns(std::size_t size) { return repeated("10115 Berlin ", size); }

void FindOnLine(benchmark::State& state, std::string (*shape)(std::size_t)) {
  const std::string line = shape(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto hits = find(line);
    benchmark::DoNotOptimize(hits);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

void BM_FindLetters(benchmark::State& state) { FindOnLine(state, letters); }
void BM_FindDigits(benchmark::State& state) { FindOnLine(state, digits); }
void BM_FindBase64Url(benchmark::State& state) { FindOnLine(state, base64url); }
void BM_FindStreets(benchmark::State& state) { FindOnLine(state, streets); }
void BM_FindTowns(benchmark::State& state) { FindOnLine(state, towns); }

// What text recognition reads off one frame of a settings window and a mail client.
const std::vector<std::string>& frame_lines() {
  static const std::vector<std::string> lines = {
      "File  Edit  View  Window  Help",
      "Account settings",
      "Name: Jane Doe",
      "E-mail: jane.doe@example.com",
      "Phone: +44 20 7946 0958",
      "Card ending in 1111 · expires 12/30",
      "IBAN DE89 3704 0044 0532 0130 00",
      "Inbox (12)   Sent   Drafts   Archive",
      "Re: Quarterly report — see attached figures for Q3 2024",
      "Meeting moved to 03/04/2024 at 10:30, room 4.12",
      "Version 10.2.3 (build 20240315)",
      "Ship to 221 Baker Street, London NW1 6XE",
      "Welcome back! You have 3 new notifications.",
      "api_key = sk-proj-Ab12Cd34Ef56Gh78Ij90Kl12",
      "© 2024 Example Ltd. All rights reserved.",
  };
  return lines;
}

void BM_FindFrame(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& line : frame_lines()) {
      auto hits = find(line);
      benchmark::DoNotOptimize(hits);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frame_lines().size()));
}

// Keys that overlap each other (a labelled key inside a run, a token after "Bearer"), e-mail
// addresses, accounts and addresses, each with characters of its own.
std::string secrets(std::size_t size) {
  std::string line;
  line.reserve(size + 200);
  std::uint32_t state = 0x2545F491u;
  auto token = [&](std::size_t n) {
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string t;
    for (std::size_t i = 0; i < n; ++i) {
      state = state * 1664525u + 1013904223u;
      t += kAlphabet[(state >> 16) % kAlphabet.size()];
    }
    return t;
  };
  for (std::size_t i = 0; line.size() < size; ++i) {
    switch (i % 6) {
      case 0: line += fmt::format("api_key={} ", token(44)); break;
      case 1: line += fmt::format("Authorization: Bearer {}/{} ", token(30), token(40)); break;
      case 2: line += fmt::format("{}@example.com ", token(8)); break;
      case 3: line += "IBAN DE89 3704 0044 0532 0130 00 "; break;
      case 4: line += fmt::format("password: {} token={} ", token(12), token(48)); break;
      default: line += "12 Baker Street, 10115 Berlin "; break;
    }
  }
  return line;
}

namespace pii = recorder_core::capture::pii;

// Every pattern the detectors run over a whole line, each once, as the engine finds them.
std::size_t every_pattern(std::string_view line) {
  std::vector<const pii::Regex*> patterns = {&pii::SECRET(),       &pii::JWT(),        &pii::PRIVATE_KEY(),
                                             &pii::BEARER(),       &pii::CREDENTIALS(), &pii::RUN(),
                                             &pii::LABELLED_KEY(), &pii::INVITATION(), &pii::EMAIL(),
                                             &pii::IBAN_LIKE(),    &pii::DIGIT_GROUPS(), &pii::TOWN(),
                                             &pii::US_TOWN(),      &pii::UK_POSTCODE(), &pii::ANY_POSTCODE(),
                                             &pii::UK_CODE(),      &pii::NAMED_SECRET(), &pii::TOWN_AFTER_A_STREET(),
                                             &pii::US_TOWN_AFTER_A_STREET()};
  for (const auto& checked : pii::CHECKED_SECRETS()) patterns.push_back(&checked.pattern);
  for (const auto& phone : pii::PHONES()) patterns.push_back(&phone.pattern);
  for (const auto& street : pii::STREETS()) patterns.push_back(&street.pattern);
  std::size_t found = 0;
  for (const pii::Regex* p : patterns) {
    auto all = p->all(line);
    found += all ? all->size() : 0;
  }
  return found;
}

// Both sides run on this thread: its processor time, which a busy machine stretches least.
double find_once(const std::string& line) {
  return base::testing::cpu_seconds_of([&] { benchmark::DoNotOptimize(find(line)); });
}
double patterns_once(const std::string& line) {
  return base::testing::cpu_seconds_of([&] { benchmark::DoNotOptimize(every_pattern(line)); });
}

// The 1 MB line: `find` against the engine alone on the same patterns. Aim: at most 1.1×.
void BM_LongLineAgainstTheEngine(benchmark::State& state) {
  if (!base::testing::allocator_pinned()) return state.SkipWithError("the allocator's thresholds would not pin");
  const std::string line = secrets(1 << 20);
  // Once each first: the first call touches the pages the allocator then keeps.
  find_once(line), patterns_once(line);
  for (auto _ : state) {
    const auto c = base::testing::compared(
        base::testing::kRepetitions, [&] { return find_once(line); }, [&] { return patterns_once(line); });
    base::testing::report(state, c, 1.1);
  }
}

// Growth from 100 KB to 1 MB: `find`'s against the engine's on the same patterns. Aim: `find`
// grows at most 11×; the counters `engine_growth` and `find_growth` give both.
void BM_LongLineGrowth(benchmark::State& state) {
  if (!base::testing::allocator_pinned()) return state.SkipWithError("the allocator's thresholds would not pin");
  const std::string small = secrets(100 << 10), large = secrets(1 << 20);
  find_once(large), patterns_once(large);
  for (auto _ : state) {
    const auto grows = base::testing::compared(
        base::testing::kRepetitions, [&] { return find_once(large); }, [&] { return find_once(small); });
    const auto engine = base::testing::compared(
        base::testing::kRepetitions, [&] { return patterns_once(large); }, [&] { return patterns_once(small); });
    base::testing::report(state, grows, 11);
    state.counters["find_growth"] = grows.ratio();
    state.counters["engine_growth"] = engine.ratio();
  }
}

#define LINE_SIZES ->Arg(1 << 10)->Arg(10 << 10)->Arg(100 << 10)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_FindLetters) LINE_SIZES;
BENCHMARK(BM_FindDigits) LINE_SIZES;
BENCHMARK(BM_FindBase64Url) LINE_SIZES;
BENCHMARK(BM_FindStreets) LINE_SIZES;
BENCHMARK(BM_FindTowns) LINE_SIZES;
BENCHMARK(BM_FindFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LongLineGrowth)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongLineAgainstTheEngine)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
