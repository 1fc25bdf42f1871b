// `find` runs on every recognised line of every frame: long lines of key and identifier
// characters (code editors, terminals) and the lines of an ordinary screen.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "recorder_core/capture/pii.hpp"

namespace {

using recorder_core::capture::pii::find;

std::string base64_line() {
  const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string line;
  for (std::size_t i = 0; line.size() < 2000; ++i) line += alphabet[(i * 37 + i / 64) % 64];
  return line;
}

std::string identifier_line() {
  std::string line;
  for (std::size_t i = 0; line.size() < 2000; ++i) line += "user_name.key-Token9"[i % 20];
  return line;
}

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
      "Download 500 GB of files from https://example.com/files/archive.zip",
      "Welcome back! You have 3 new notifications.",
      "Search",
      "© 2024 Example Ltd. All rights reserved.",
  };
  return lines;
}

void FindOnLine(benchmark::State& state, const std::string& line) {
  for (auto _ : state) {
    auto hits = find(line);
    benchmark::DoNotOptimize(hits);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

void BM_FindBase64Line(benchmark::State& state) { FindOnLine(state, base64_line()); }
void BM_FindIdentifierLine(benchmark::State& state) { FindOnLine(state, identifier_line()); }

void BM_FindFrameLines(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& line : frame_lines()) {
      auto hits = find(line);
      benchmark::DoNotOptimize(hits);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frame_lines().size()));
}

BENCHMARK(BM_FindBase64Line);
BENCHMARK(BM_FindIdentifierLine);
BENCHMARK(BM_FindFrameLines);

}  // namespace
