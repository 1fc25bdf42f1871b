// The text search over a draft of 20 drawn frames on the Tesseract engine, side by side with
// the same 20 stored frames decoded and read by the engine alone: the search reads each frame
// once, so it should cost little more than the reads. Both read on one
// worker of their own that never warms, so the engine's 8 s deadline of a warm worker does
// not cut a read short on a busy machine.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "recorder_core/capture/frame.hpp"
#include "recorder_core/capture/ocr.hpp"
#include "recorder_core/capture/ocr/internal/drawn.hpp"
#include "recorder_core/session/internal/cold_reader.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/session/recording/find_text.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "recorder_core/session/store/recording.hpp"
#include "recorder_core/session/text_search.hpp"

namespace {

namespace ocr = recorder_core::capture::ocr;
namespace session = recorder_core::session;
namespace fs = std::filesystem;

constexpr std::uint32_t kWidth = 800, kHeight = 240;
constexpr std::size_t kFrames = 20;

struct Drawn {
  std::vector<std::vector<std::uint8_t>> pictures;
  recorder_core::capture::redact::Mark box;  // over the first frame's order number
};

const Drawn& drawn() {
  static Drawn* made = [] {
    auto* d = new Drawn;
    for (std::size_t i = 0; i < kFrames; ++i) {
      ocr::drawn::Canvas c(kWidth, kHeight);
      const std::string line = fmt::format("Order 4711 shipped to branch {}", i + 1);
      const auto number = c.write(line, 30, 60 + int(i % 5) * 30, 20, line.find("4711"), line.find("4711") + 4);
      c.write(fmt::format("Status: ready  Items: {}  Total: {}.00", i * 3 + 1, i * 17 + 5), 30, 210, 16);
      if (i == 0)
        d->box = {recorder_core::capture::redact::MarkKind::byHand, std::uint32_t(number.x) - 3,
                  std::uint32_t(number.y) - 3, std::uint32_t(number.width) + 6, std::uint32_t(number.height) + 6};
      d->pictures.push_back(c.rgba());
    }
    return d;
  }();
  return *made;
}

std::vector<recorder_core::capture::pii::Range> by_word(std::string_view text) {
  return session::text_search::words(text);
}

const session::testing::ColdReader& cold() {
  static auto* made = new session::testing::ColdReader;
  return *made;
}

// The frames as the draft stores them, and decoded as the search decodes them.
const std::vector<std::vector<std::uint8_t>>& stored() {
  static auto* made = [] {
    auto* out = new std::vector<std::vector<std::uint8_t>>;
    for (const auto& picture : drawn().pictures) out->push_back(*recorder_core::capture::frame::encode_frame(picture, kWidth, kHeight));
    return out;
  }();
  return *made;
}

void Reads(benchmark::State& state) {
  std::size_t failed = 0;
  for (auto _ : state) {
    for (const auto& webp : stored()) {
      auto decoded = recorder_core::capture::frame::Grabbed::decoded(webp, kWidth, kHeight, {}, 1);
      auto lines = cold().read({decoded->pixels, kWidth, kHeight}, by_word);
      if (!lines) ++failed;
      benchmark::DoNotOptimize(lines);
    }
  }
  state.counters["failed"] = double(failed);
}

void Search(benchmark::State& state) {
  const Drawn& d = drawn();
  const fs::path root = fs::temp_directory_path() / fmt::format("orlumo-search-bench-{}", ::getpid());
  auto store = session::store::SessionStore::create(root);
  if (!store) {
    state.SkipWithError("no recording folder");
    return;
  }
  std::string url;
  {
    auto r = session::recording::RECORDING.lock();
    r->draft.emplace();
    r->draft->folder = store->folder();
    for (std::size_t i = 0; i < kFrames; ++i) {
      const auto* webp = &stored()[i];
      auto written = store->write_frame(i, std::string_view(reinterpret_cast<const char*>(webp->data()), webp->size()));
      session::draft::DraftStep step;
      step.index = i;
      step.seq = i;
      step.frame_file = **written;
      step.frame.url = "qxframe://localhost/" + session::store::random_id();
      step.frame.pixel_width = kWidth;
      step.frame.pixel_height = kHeight;
      step.frame.boxes = std::vector<recorder_core::capture::redact::Mark>{};
      if (i == 0) {
        step.frame.boxes->push_back(d.box);
        url = step.frame.url;
      }
      r->draft->steps.push_back(std::move(step));
    }
    r->store.emplace(std::move(*store));
  }
  std::size_t found = 0;
  for (auto _ : state) {
    auto places = session::recording::text_everywhere(url, 0, cold());
    if (!places) state.SkipWithError("the search found nothing to look for");
    found = places ? places->size() : 0;
    benchmark::DoNotOptimize(places);
  }
  state.counters["found"] = double(found);
  {
    auto r = session::recording::RECORDING.lock();
    if (r->store) (void)r->store->discard();
    *r = session::recording::Recording{};
  }
  fs::remove_all(root);
}

// The engine's models loaded before either is measured.
void Warm(benchmark::State& state) {
  for (auto _ : state) {
    auto decoded = recorder_core::capture::frame::Grabbed::decoded(stored()[0], kWidth, kHeight, {}, 1);
    benchmark::DoNotOptimize(cold().read({decoded->pixels, kWidth, kHeight}, by_word));
  }
}

BENCHMARK(Warm)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(Reads)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(Search)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
