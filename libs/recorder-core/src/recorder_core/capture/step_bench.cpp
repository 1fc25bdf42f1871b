// One press through the step pipeline until its frame is written (the worker's screenshot of a
// prepared 2880 × 1800 screen, the walks and the reading answered at once, the redactor as
// built, real WebP encoding, the frame store and the recording store's frame write), side by
// side with the same parts called in turn on one thread.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/ids.hpp"
#include "base/testing/compare.hpp"
#include "recorder_core/capture/step/keep.hpp"
#include "recorder_core/capture/step/pipeline.hpp"
#include "recorder_core/capture/step/store.hpp"
#include "recorder_core/session/store.hpp"
#include "shell/platform/headless.hpp"

namespace {

namespace step = recorder_core::capture::step;
namespace frame = recorder_core::capture::frame;
namespace rec = recorder_core::session::recording;
namespace secure = recorder_core::capture::secure;
namespace element = recorder_core::capture::element;
namespace redact = recorder_core::capture::redact;
namespace ocr = recorder_core::capture::ocr;
namespace unblurred = recorder_core::capture::unblurred;
using recorder_core::session::store::SessionStore;

constexpr std::uint32_t kWidth = 2880;
constexpr std::uint32_t kHeight = 1800;

// A window over a gradient desktop, with rows of text-like strokes, the same every run.
const frame::Grabbed& prepared() {
  static const frame::Grabbed shot = [] {
    frame::Grabbed g;
    g.width = kWidth;
    g.height = kHeight;
    g.scale = 2;
    g.bounds = {0, 0, kWidth / 2.0, kHeight / 2.0};
    g.pixels.resize(std::size_t(kWidth) * kHeight * 4);
    for (std::uint32_t y = 0; y < kHeight; ++y)
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        std::uint8_t* p = g.pixels.data() + (std::size_t(y) * kWidth + x) * 4;
        const bool window = x >= 160 && x < 2720 && y >= 120 && y < 1720;
        const bool stroke = window && (y / 12) % 3 == 0 && (x / 7) % 5 != 0 && x % 900 < 700;
        p[0] = stroke ? 30 : window ? 250 : std::uint8_t(40 + x * 60 / kWidth);
        p[1] = stroke ? 30 : window ? 250 : std::uint8_t(70 + y * 80 / kHeight);
        p[2] = stroke ? 40 : window ? 252 : 180;
        p[3] = 255;
      }
    return g;
  }();
  return shot;
}

// A recording store in a temporary folder, removed at the end.
struct Folder {
  std::filesystem::path root;
  std::optional<SessionStore> store;
  std::uint64_t seq = 0;
  Folder() {
    std::string templ = (std::filesystem::temp_directory_path() / "step-bench.XXXXXX").string();
    root = ::mkdtemp(templ.data());
    store.emplace(*SessionStore::create(root / "sessions"));
  }
  ~Folder() {
    store.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  void write(std::string_view webp) { (void)store->write_frame(++seq, webp); }
};

shell::App headless_app() {
  shell::Builder builder;
  return *builder.build(shell::Context{}, shell::platform::Headless::make({}));
}

// One press through the pipeline until its frame is written.
double press_once(const shell::App& app, base::threads::Channel<int>& written) {
  return base::testing::seconds_of([&] {
    const std::uint64_t g = step::generation();
    auto pressed = std::make_unique<step::Pressed>(step::Pressed{
        std::nullopt, app, std::nullopt, step::read_soon(10, g, 700, 400),
        step::ask_walk(step::press_walker(), secure::AtPress{std::nullopt, 10, 700, 400}, g), 10,
        recorder_core::capture::tap::Click{700, 400, {}, 1, false}, std::nullopt, g, true});
    (void)step::clicks()->send(step::Job{std::move(pressed)});
    (void)written.recv();
  });
}

// The same parts called in turn on this thread: redaction (text recognition within), padding,
// encoding, the frame store and the frame write.
double parts_once(step::FrameStore& store, Folder& folder) {
  return base::testing::seconds_of([&] {
    frame::Grabbed shot = prepared();
    auto redacted = redact::redact(std::move(shot), {}, unblurred::IN_FORCE.load(), std::nullopt, ocr::RECOGNIZER);
    auto made = std::move(*redacted).padded_to(store.size).encode();
    if (!store.size) store.size = frame::PixelSize{made->width, made->height};
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(made->webp));
    (void)store.put(store.generation, base::ids::random_id(), bytes, &*made->boxes);
    folder.write(step::view_of(bytes));
  });
}

// The pipeline against the parts in turn, each side warmed once first (the recogniser's models
// load on its first read), then timed in turn. Aim: the pipeline at most 1.25× the parts.
void BM_PressThroughThePipeline(benchmark::State& state) {
  step::reset_for_tests();
  rec::PHASE.store(rec::Phase::recording);
  Folder folder, parts_folder;
  step::FrameStore parts_store;
  const shell::App app = headless_app();
  auto written = std::make_shared<base::threads::Channel<int>>(1);
  auto fake = std::make_shared<step::Services>(*step::services_seam().get());
  fake->grab_at = [](const frame::Hints&, double, double) { return step::Shot(prepared()); };
  fake->fields_at = [](const secure::WalkTarget&) { return secure::Fields{.secure = {}, .fields = {}, .complete = true}; };
  fake->element_at = [](std::optional<std::int32_t> pid, double, double) {
    element::Read read;
    read.pid = pid;
    return read;
  };
  fake->accessibility = [] { return true; };
  fake->report_dropped = [](const shell::App&, rec::DropReason, std::uint64_t) { std::abort(); };
  fake->close_elsewhere = [](const shell::App&, rec::EndReason) {};
  fake->recorded = [](bool, std::int32_t, std::optional<std::string>, std::uint64_t, double, double) {};
  fake->record = [&](const shell::App&, const step::CapturedStep&, std::string_view webp) {
    folder.write(webp);
    (void)written->send(1);
  };
  auto scoped = step::services_seam().scoped(fake);
  (void)press_once(app, *written);
  (void)parts_once(parts_store, parts_folder);
  for (auto _ : state) {
    const auto c = base::testing::compared(
        base::testing::kRepetitions, [&] { return press_once(app, *written); },
        [&] { return parts_once(parts_store, parts_folder); });
    base::testing::report(state, c, 1.25);
  }
  rec::PHASE.store(rec::Phase::idle);
  step::reset_for_tests();
}
BENCHMARK(BM_PressThroughThePipeline)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
