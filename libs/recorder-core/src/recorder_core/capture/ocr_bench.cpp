// A 1440 × 900 frame of interface text read by the warm recogniser (four tiles, five
// languages), side by side with the tesseract command on the same tiles, languages and
// settings. The command's model loading is taken out: each run is charged less the time of a
// blank 64 × 32 picture. Run under `taskset -c 0,1` for the time on two cores.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "recorder_core/capture/ocr.hpp"
#include "recorder_core/capture/ocr/service.hpp"
#include "recorder_core/capture/ocr/internal/drawn.hpp"
#include "recorder_core/capture/pii.hpp"

namespace {

namespace ocr = recorder_core::capture::ocr;
namespace fs = std::filesystem;

constexpr std::uint32_t kWidth = 1440, kHeight = 900;

// Menus, a sidebar, a form and a status line, as a mail window shows them.
const ocr::drawn::Canvas& frame() {
  static ocr::drawn::Canvas* canvas = [] {
    auto* c = new ocr::drawn::Canvas(kWidth, kHeight);
    c->write("File   Edit   View   Mailbox   Message   Format   Window   Help", 20, 18, 13);
    const char* sidebar[] = {"Inbox", "Drafts", "Sent", "Junk", "Archive", "Stra\u00DFe und Wege", "Factures"};
    int y = 80;
    for (const char* s : sidebar) c->write(s, 24, y += 30, 14);
    c->write("From: Jonas Weber <jweber@example.com>", 260, 110, 14);
    c->write("Subject: Termin am Donnerstag, bitte best\u00E4tigen", 260, 140, 14);
    c->write("Tel. +49 30 1234567 \u2014 Fax +49 30 1234568", 260, 170, 14);
    for (int i = 0; i < 12; ++i)
      c->write(fmt::format("Ligne {}: la r\u00E9union est pr\u00E9vue pour le mois prochain, sala {}", i + 1, i + 3),
               260, 230 + i * 26, 14);
    c->write("Send   Save as draft   Cancel", 900, 600, 14);
    c->write("Connected \u2014 7 messages, 2 unread", 20, 880, 12);
    return c;
  }();
  return *canvas;
}

std::vector<recorder_core::capture::pii::Range> none(std::string_view) { return {}; }

// The process's engine on a worker of its own that never warms, so the 90 s deadline leaves
// the measure uncut; a read past 8 s is what a warm caller would have given up on.
void Recognizer(benchmark::State& state) {
  std::atomic<bool> warmed = false;
  ocr::Service service({.engine = ocr::platform::tesseract, .clock = &base::clock::system(), .warmed = &warmed});
  const auto image = frame().image();
  if (!service.read(image, none)) {
    state.SkipWithError("the recogniser did not read the frame");
    return;
  }
  double slowest = 0;
  for (auto _ : state) {
    warmed = false;
    const auto start = std::chrono::steady_clock::now();
    auto lines = service.read(image, recorder_core::capture::pii::ranges);
    slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!lines) state.SkipWithError("a read failed");
    benchmark::DoNotOptimize(lines);
  }
  state.counters["slowest_s"] = slowest;
  state.counters["within_8s"] = slowest <= 8 ? 1 : 0;
}
BENCHMARK(Recognizer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The picture's region as a binary PPM.
void write_ppm(const fs::path& path, const std::vector<std::uint8_t>& rgba, std::uint32_t stride, ocr::PixelRect r) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fprintf(f, "P6 %d %d 255\n", int(r.width), int(r.height));
  for (int y = int(r.y); y < int(r.y + r.height); ++y)
    for (int x = int(r.x); x < int(r.x + r.width); ++x) std::fwrite(&rgba[(std::size_t(y) * stride + x) * 4], 1, 3, f);
  std::fclose(f);
}

double seconds_of(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string command_for(const fs::path& picture) {
  return fmt::format("tesseract '{}' - -l eng+deu+fra+spa+ita -c load_system_dawg=0 -c load_freq_dawg=0 "
                     ">/dev/null 2>&1",
                     picture.string());
}

void TesseractCommand(benchmark::State& state) {
  const auto dir = fs::temp_directory_path() / "orlumo-ocr-bench";
  fs::create_directories(dir);
  std::vector<fs::path> tiles;
  for (const auto& t : ocr::tiles(kWidth, kHeight)) {
    tiles.push_back(dir / fmt::format("tile-{}-{}.ppm", int(t.x), int(t.y)));
    write_ppm(tiles.back(), frame().rgba(), kWidth, t);
  }
  const std::vector<std::uint8_t> white(64 * 32 * 4, 0xFF);
  write_ppm(dir / "blank.ppm", white, 64, {0, 0, 64, 32});
  const double loading = seconds_of(command_for(dir / "blank.ppm"));
  if (loading < 0) {
    state.SkipWithError("the tesseract command is missing");
    return;
  }
  for (auto _ : state) {
    double spent = 0;
    for (const auto& tile : tiles) spent += seconds_of(command_for(tile)) - loading;
    state.SetIterationTime(spent);
  }
  state.counters["loading_s"] = loading;
  fs::remove_all(dir);
}
BENCHMARK(TesseractCommand)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace
