// Every step's frame goes through `encode_frame`: a 2880 × 1800 screen encoded at each rung of
// the quality ladder, side by side with libwebp driven as cwebp drives it on the same pixels
// (-q <rung> -m 2), import and encode timed on both sides in the same process. Both results
// must decode to the full size.
#include <benchmark/benchmark.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/testing/compare.hpp"
#include "recorder_core/capture/frame.hpp"

namespace {

namespace frame = recorder_core::capture::frame;

constexpr std::uint32_t kWidth = 2880;
constexpr std::uint32_t kHeight = 1800;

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

bool full_size(const std::vector<std::uint8_t>& webp) {
  int w = 0, h = 0;
  return WebPGetInfo(webp.data(), webp.size(), &w, &h) && w == int(kWidth) && h == int(kHeight);
}

// libwebp as cwebp drives it for "-q <rung> -m 2" on an RGBA picture: the default
// configuration at that quality and method, the pixels imported straight into the encoder's
// colour planes, then encoded. Both steps are timed, as the project's pass does both.
std::optional<std::vector<std::uint8_t>> as_cwebp_does(const std::vector<std::uint8_t>& rgba, int quality) {
  WebPConfig config;
  WebPPicture picture;
  if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) return std::nullopt;
  config.quality = float(quality);
  config.method = 2;
  picture.width = int(kWidth);
  picture.height = int(kHeight);
  picture.use_argb = 0;
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  std::optional<std::vector<std::uint8_t>> out;
  if (WebPPictureImportRGBA(&picture, rgba.data(), int(kWidth * 4)) && WebPEncode(&config, &picture))
    out.emplace(writer.mem, writer.mem + writer.size);
  WebPPictureFree(&picture);
  WebPMemoryWriterClear(&writer);
  return out;
}

// One rung: the ladder's pass at that quality, the step `encode_frame` takes there, against
// libwebp driven as cwebp drives it, each side timed in turn on this thread's processor time.
// Aim: at most 1.1× the time.
void BM_EncodeAtRung(benchmark::State& state) {
  const int quality = int(state.range(0));
  const auto& pixels = screen();
  std::size_t bytes = 0, their_bytes = 0;
  bool whole = true;
  for (auto _ : state) {
    const auto c = base::testing::compared(
        base::testing::kRepetitions,
        [&] {
          return base::testing::cpu_seconds_of([&] {
            auto webp = frame::encode_pass(pixels, kWidth, kHeight, float(quality));
            whole = whole && webp && full_size(*webp);
            bytes = webp ? webp->size() : 0;
          });
        },
        [&] {
          return base::testing::cpu_seconds_of([&] {
            auto webp = as_cwebp_does(pixels, quality);
            whole = whole && webp && full_size(*webp);
            their_bytes = webp ? webp->size() : 0;
          });
        });
    if (!whole) return state.SkipWithError("a picture does not decode to 2880 × 1800");
    base::testing::report(state, c, 1.1);
  }
  state.counters["bytes"] = double(bytes);
  state.counters["cwebp_bytes"] = double(their_bytes);
  state.counters["size_ratio"] = double(bytes) / double(their_bytes);
}
BENCHMARK(BM_EncodeAtRung)->Arg(90)->Arg(75)->Arg(60)->Arg(45)->Iterations(1)->Unit(benchmark::kMillisecond);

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
