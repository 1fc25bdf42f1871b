// `redact` of one 2880 × 1800 frame at scale 2 whose recogniser answers 60 lines, ten of them
// holding personal information or keys, beside its parts called in turn on the same input.
// The whole should cost little more than its parts.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "recorder_core/capture/ocr/given.hpp"
#include "recorder_core/capture/redact/across_lines.hpp"
#include "recorder_core/capture/redact/covering.hpp"
#include "recorder_core/capture/redact/fill.hpp"
#include "recorder_core/capture/redact/findings.hpp"
#include "recorder_core/capture/redact/redacted.hpp"
#include "recorder_core/capture/resolution.hpp"
#include "recorder_core/capture/sample/plan.hpp"

namespace {

namespace capture = recorder_core::capture;
using capture::ocr::PixelRect;
using capture::ocr::Shown;

constexpr std::uint32_t kWidth = 2880;
constexpr std::uint32_t kHeight = 1800;
constexpr double kScale = 2;

// Dark strokes on white where each line's characters stand, so the samples find ink.
capture::frame::Grabbed frame_of(const std::vector<Shown>& lines) {
  capture::frame::Grabbed g;
  g.width = kWidth;
  g.height = kHeight;
  g.scale = kScale;
  g.bounds = {0, 0, kWidth / kScale, kHeight / kScale};
  g.pixels.assign(std::size_t{kWidth} * kHeight * 4, 255);
  for (const Shown& line : lines) {
    const auto x0 = std::uint32_t(line.bounds.x * kScale), x1 = std::uint32_t((line.bounds.x + line.bounds.width) * kScale);
    const auto y0 = std::uint32_t(line.bounds.y * kScale) + 4, y1 = std::uint32_t((line.bounds.y + line.bounds.height) * kScale) - 4;
    for (std::uint32_t y = y0; y < y1; ++y)
      for (std::uint32_t x = x0; x < x1; ++x)
        if (x % 7 < 2) {
          auto* p = &g.pixels[(std::size_t{y} * kWidth + x) * 4];
          p[0] = p[1] = p[2] = 30;
        }
  }
  return g;
}

// 60 lines at one pixel per point, every sixth holding a finding.
std::vector<Shown> lines_read() {
  const std::vector<std::string> found = {
      "Reply to jane.doe@example.com before Friday",
      "Call +44 20 7946 0958 for the front desk",
      "Card 4111 1111 1111 1111 expires 12/29",
      "IBAN DE89 3704 0044 0532 0130 00 for the refund",
      "Ship to Hauptstra\u00DFe 5, 10115 Berlin",
      "token ghp_A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7r8",
      "Second contact: max.mustermann@example.org",
      "Mobile (202) 555-0143 after six",
      "Send the invoice to 221 Baker Street",
      "Backup key sk_live_4eC39HqLyjWDarjtT1zdp7dc today",
  };
  const auto tiles = capture::ocr::tiles(1440, 900);
  std::vector<Shown> out;
  for (int i = 0; i < 60; ++i) {
    const std::string text =
        i % 6 == 3 ? found[static_cast<std::size_t>(i / 6)] : "Open the project settings and choose a folder " + std::to_string(i);
    const PixelRect bounds{40, 10 + 14.5 * i, 7.0 * static_cast<double>(text.size()), 12};
    PixelRect tile = tiles.front();
    for (const PixelRect& t : tiles)
      if (t.y <= bounds.y && bounds.y + bounds.height <= t.y + t.height && t.x <= bounds.x) {
        tile = t;
        break;
      }
    out.push_back({text, bounds, tile, {}});
  }
  return out;
}

struct Input {
  std::vector<Shown> shown = lines_read();
  capture::frame::Grabbed frame = frame_of(shown);
  capture::ocr::Given recognizer{shown};
};

const Input& input() {
  static const Input kInput;
  return kInput;
}

void Redact(benchmark::State& state) {
  const Input& in = input();
  std::size_t marks = 0;
  for (auto _ : state) {
    auto samples = std::make_shared<capture::sample::LockedBook>();
    auto got = capture::redact::redact(in.frame, {}, {}, samples, in.recognizer);
    if (!got) state.SkipWithError("redact failed");
    marks = got ? got->marks.size() : 0;
    benchmark::DoNotOptimize(got);
  }
  state.counters["marks"] = static_cast<double>(marks);
}
BENCHMARK(Redact)->Unit(benchmark::kMillisecond);

void RedactInParts(benchmark::State& state) {
  namespace redact = capture::redact;
  const Input& in = input();
  for (auto _ : state) {
    capture::frame::Grabbed g = in.frame;
    auto samples = std::make_shared<capture::sample::LockedBook>();
    auto small = capture::resolution::shrunk(g.pixels, g.width, g.height, 1440, 900);
    auto lines = in.recognizer.read({*small, 1440, 900}, capture::pii::ranges);
    for (auto& line : *lines) line = line.scaled(2, 2);
    const redact::Pixels pixels{g.pixels, g.width, g.height};
    auto findings = capture::pii::find_in_lines(*lines);
    auto coverings = redact::coverings_leaving(*lines, *findings, {}, pixels);
    auto tails = redact::continuations(*lines, *findings, pixels);
    auto blocks = redact::private_keys(*lines, g.height);
    benchmark::DoNotOptimize(tails);
    benchmark::DoNotOptimize(blocks);
    std::vector<capture::sample::Patch> patches;
    std::vector<redact::Mark> marks;
    {
      std::lock_guard lock(samples->lock);
      for (auto& c : *coverings) {
        if (auto planned = capture::sample::plan(pixels, c.mark, c.reads, samples->book, g.scale)) {
          c.mark = planned->second;
          patches.push_back(std::move(planned->first));
        }
        marks.push_back(c.mark);
      }
    }
    const redact::MutablePixels canvas{g.pixels, g.width, g.height};
    (void)redact::fill(canvas, marks, g.scale);
    capture::sample::draw(canvas, patches);
    benchmark::DoNotOptimize(g.pixels.data());
  }
}
BENCHMARK(RedactInParts)->Unit(benchmark::kMillisecond);

}  // namespace
