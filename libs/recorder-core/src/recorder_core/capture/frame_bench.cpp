// Every step's frame goes through `encode_frame`: a 2880 × 1800 screen encoded at each rung of
// the quality ladder, side by side with cwebp on the same pixels (-q <rung> -m 2), timed by
// the figure cwebp's -v prints. Both results must decode to the full size.
#include <benchmark/benchmark.h>
#include <webp/decode.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/ids.hpp"
#include "recorder_core/capture/frame.hpp"

namespace {

namespace frame = recorder_core::capture::frame;

constexpr std::uint32_t kWidth = 2880;
constexpr std::uint32_t kHeight = 1800;
constexpr int kCwebpRuns = 5;

void fill(std::vector<std::uint8_t>& px, std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h,
          std::array<std::uint8_t, 3> rgb) {
  for (std::uint32_t y = y0; y < std::min(y0 + h, kHeight); ++y)
    for (std::uint32_t x = x0; x < std::min(x0 + w, kWidth); ++x) {
      std::uint8_t* p = px.data() + (std::size_t(y) * kWidth + x) * 4;
      p[0] = rgb[0];
      p[1] = rgb[1];
      p[2] = rgb[2];
      p[3] = 255;
    }
}

// A window over a desktop: title bar, sidebar, toolbar, a gradient picture and lines of
// text-like strokes, all from fixed rules so every run encodes the same pixels.
const std::vector<std::uint8_t>& screen() {
  static const std::vector<std::uint8_t> pixels = [] {
    std::vector<std::uint8_t> px(std::size_t(kWidth) * kHeight * 4);
    for (std::uint32_t y = 0; y < kHeight; ++y)
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        std::uint8_t* p = px.data() + (std::size_t(y) * kWidth + x) * 4;
        p[0] = std::uint8_t(40 + x * 60 / kWidth);
        p[1] = std::uint8_t(70 + y * 80 / kHeight);
        p[2] = std::uint8_t(140 + (x + y) * 60 / (kWidth + kHeight));
        p[3] = 255;
      }
    fill(px, 0, 0, kWidth, 48, {236, 236, 236});      // menu bar
    fill(px, 160, 120, 2560, 1600, {250, 250, 250});  // window
    fill(px, 160, 120, 2560, 72, {222, 222, 224});    // title bar
    fill(px, 160, 192, 520, 1528, {238, 238, 242});   // sidebar
    fill(px, 680, 192, 2040, 96, {246, 246, 246});    // toolbar
    for (std::uint32_t i = 0; i < 8; ++i) fill(px, 720 + i * 130, 216, 100, 48, {0, 122, 255});
    // A picture: a two-way gradient.
    for (std::uint32_t y = 340; y < 940; ++y)
      for (std::uint32_t x = 1800; x < 2640; ++x) {
        std::uint8_t* p = px.data() + (std::size_t(y) * kWidth + x) * 4;
        p[0] = std::uint8_t((x - 1800) * 255 / 840);
        p[1] = std::uint8_t((y - 340) * 255 / 600);
        p[2] = std::uint8_t(255 - (x - 1800) * 128 / 840);
      }
    // Text: runs of glyph-sized dark strokes with gaps between words and lines.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) & 0x7fff;
    };
    auto text = [&](std::uint32_t left, std::uint32_t right, std::uint32_t top, std::uint32_t bottom,
                    std::uint32_t size) {
      for (std::uint32_t y = top; y + size < bottom; y += size * 2)
        for (std::uint32_t x = left; x + size < right;) {
          const std::uint32_t word = 3 + next() % 8;
          for (std::uint32_t c = 0; c < word && x + size < right; ++c, x += size * 6 / 10) {
            const std::uint32_t stroke = 2 + next() % 3;
            const std::uint32_t rise = next() % 3 == 0 ? size / 3 : 0;
            fill(px, x, y + size / 4 - rise, stroke, size * 3 / 4 + rise, {28, 28, 30});
            fill(px, x, y + size - 3, size / 2, 2, {28, 28, 30});
          }
          x += size;
        }
    };
    text(200, 660, 220, 1700, 24);    // the sidebar's list
    text(720, 1760, 340, 1700, 22);   // the body
    text(1800, 2640, 980, 1700, 20);  // the caption under the picture
    return px;
  }();
  return pixels;
}

struct Cwebp {
  double seconds = 0;
  std::size_t bytes = 0;
  bool full_size = false;
};

bool full_size(const std::vector<std::uint8_t>& webp) {
  int w = 0, h = 0;
  return WebPGetInfo(webp.data(), webp.size(), &w, &h) && w == int(kWidth) && h == int(kHeight);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// cwebp on the same pixels as a PAM file, each rung timed once for all benchmarks.
std::optional<Cwebp> cwebp(int quality) {
  static std::map<int, std::optional<Cwebp>> done;
  if (auto at = done.find(quality); at != done.end()) return at->second;
  const auto dir = std::filesystem::temp_directory_path() / ("frame-bench-" + base::ids::random_id());
  std::filesystem::create_directories(dir);
  const auto pam = dir / "screen.pam";
  const auto out = dir / "screen.webp";
  {
    std::ofstream f(pam, std::ios::binary);
    f << fmt::format("P7\nWIDTH {}\nHEIGHT {}\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", kWidth,
                     kHeight);
    f.write(reinterpret_cast<const char*>(screen().data()), std::streamsize(screen().size()));
  }
  std::vector<double> times;
  for (int run = 0; run < kCwebpRuns; ++run) {
    const std::string command =
        fmt::format("cwebp -q {} -m 2 -v '{}' -o '{}' 2>&1", quality, pam.string(), out.string());
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) break;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
      double s = 0;
      if (std::sscanf(line, "Time to encode picture: %lfs", &s) == 1) times.push_back(s);
    }
    ::pclose(pipe);
  }
  std::optional<Cwebp> result;
  if (times.size() == std::size_t(kCwebpRuns)) {
    std::ifstream f(out, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    result = Cwebp{median(times), bytes.size(), full_size(bytes)};
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  done[quality] = result;
  return result;
}

// One rung: the ladder's pass at that quality, the step `encode_frame` takes there.
void BM_EncodeAtRung(benchmark::State& state) {
  const int quality = int(state.range(0));
  const auto& pixels = screen();
  std::vector<double> times;
  std::size_t bytes = 0;
  bool whole = true;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto webp = frame::encode_pass(pixels, kWidth, kHeight, float(quality));
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!webp) {
      state.SkipWithError(webp.error().message.c_str());
      return;
    }
    bytes = webp->size();
    whole = whole && full_size(*webp);
    benchmark::DoNotOptimize(webp);
  }
  auto theirs = cwebp(quality);
  if (!theirs || !theirs->full_size || !whole) {
    state.SkipWithError("cwebp did not run, or a picture does not decode to 2880 × 1800");
    return;
  }
  const double ours = median(times);
  state.counters["ms"] = ours * 1000;
  state.counters["cwebp_ms"] = theirs->seconds * 1000;
  state.counters["time_ratio"] = ours / theirs->seconds;
  state.counters["bytes"] = double(bytes);
  state.counters["cwebp_bytes"] = double(theirs->bytes);
  state.counters["size_ratio"] = double(bytes) / double(theirs->bytes);
}
BENCHMARK(BM_EncodeAtRung)->Arg(90)->Arg(75)->Arg(60)->Arg(45)->Unit(benchmark::kMillisecond)->MinTime(2);

// The whole ladder on the same frame: it fits the cap at 90, so one pass.
void BM_EncodeFrame(benchmark::State& state) {
  const auto& pixels = screen();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto webp = frame::encode_frame(pixels, kWidth, kHeight);
    if (!webp || !full_size(*webp)) {
      state.SkipWithError("the frame did not encode to 2880 × 1800");
      return;
    }
    bytes = webp->size();
    benchmark::DoNotOptimize(webp);
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_EncodeFrame)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
