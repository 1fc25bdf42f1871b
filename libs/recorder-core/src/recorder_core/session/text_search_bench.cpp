// "find_text_everywhere" over a draft of 20 drawn frames on the process's recogniser, side by
// side with the same 20 frames read by the recogniser alone: the search reads each frame once
// and the source twice, so it should cost little more than the reads.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "recorder_core/capture/frame.hpp"
#include "recorder_core/capture/ocr.hpp"
#include "recorder_core/capture/ocr/internal/drawn.hpp"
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

void Reads(benchmark::State& state) {
  const Drawn& d = drawn();
  for (auto _ : state) {
    for (const auto& picture : d.pictures) {
      auto lines = ocr::RECOGNIZER.read({picture, kWidth, kHeight}, by_word);
      if (!lines) state.SkipWithError("a read failed");
      benchmark::DoNotOptimize(lines);
    }
  }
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
      auto webp = recorder_core::capture::frame::encode_frame(d.pictures[i], kWidth, kHeight);
      if (!webp) {
        state.SkipWithError("a frame did not encode");
        return;
      }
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
    auto places = session::recording::text_everywhere(url, 0, ocr::RECOGNIZER);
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

// The recogniser warm before either is measured.
void Warm(benchmark::State& state) {
  const Drawn& d = drawn();
  for (auto _ : state) benchmark::DoNotOptimize(ocr::RECOGNIZER.read({d.pictures[0], kWidth, kHeight}, by_word));
}

BENCHMARK(Warm)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(Reads)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(Search)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
