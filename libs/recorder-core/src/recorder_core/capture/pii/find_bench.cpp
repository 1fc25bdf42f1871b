// `find` on long lines of one shape, at 1, 10 and 100 KB: each should cost about ten times the
// one before it. And one frame of ordinary interface text, the common case.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "recorder_core/capture/pii.hpp"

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

#define LINE_SIZES ->Arg(1 << 10)->Arg(10 << 10)->Arg(100 << 10)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_FindLetters) LINE_SIZES;
BENCHMARK(BM_FindDigits) LINE_SIZES;
BENCHMARK(BM_FindBase64Url) LINE_SIZES;
BENCHMARK(BM_FindStreets) LINE_SIZES;
BENCHMARK(BM_FindTowns) LINE_SIZES;
BENCHMARK(BM_FindFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
