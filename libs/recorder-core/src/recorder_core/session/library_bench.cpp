// The library's listing and search over one root of 10,000 guides of 10 steps, each paired in
// one iteration with reading the same manifests whole and parsing them with the strict JSON
// reader on one thread (the anchor), alternating which goes first. The counters give the ratio
// of the summed times.
//
// "cards_in_cold" lists with nothing kept from an earlier listing; "cards_in_again" lists the
// unchanged library again, as a page that reloads on every change does; "search_cold" and
// "search_again" look for a query no guide holds, the same two ways.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "base/json.hpp"
#include "pqz/testing/paired.hpp"
#include "recorder_core/session/library.hpp"
#include "recorder_core/session/testing/guides.hpp"

namespace {

namespace fs = std::filesystem;
namespace library = recorder_core::session::library;
namespace guides = recorder_core::session::testing;

constexpr std::size_t kGuides = 10'000;
constexpr std::size_t kSteps = 10;

std::string hex_id(std::size_t n) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id(32, '0');
  for (std::size_t i = 0; i < 32 && n; ++i, n >>= 4) id[31 - i] = kHex[n & 15];
  return id;
}

struct Setup {
  fs::path folder;
  fs::path root;
  std::vector<fs::path> manifests;

  Setup() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = (fs::path(tmp && *tmp ? tmp : "/tmp") / "orlumo-library-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    root = folder / "library.noindex";
    const std::string frame = guides::webp_2x2();
    for (std::size_t g = 0; g < kGuides; ++g) {
      guides::Guide guide{.id = hex_id(g + 1), .title = "Send the monthly report " + std::to_string(g)};
      guide.steps.clear();
      for (std::size_t s = 0; s < kSteps; ++s)
        guide.steps.push_back("Click \"Export\" in the toolbar of window " + std::to_string(s));
      auto m = guides::manifest_of(guide);
      for (auto& step : m.steps) step.description = "Saves the report as a file in the shared folder";
      const fs::path at = root / guide.id;
      fs::create_directories(at);
      for (const auto& step : m.steps) base::test_files::plant(at / step.frame.file, frame);
      base::test_files::plant(at / "manifest.json", guides::manifest_bytes(guide, m));
      manifests.push_back(at / "manifest.json");
    }
  }
  ~Setup() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

bool anchor() {
  for (const fs::path& file : setup().manifests) {
    auto bytes = base::files::read_whole(file);
    if (!bytes || !base::json::parse(*bytes)) return false;
  }
  return true;
}

template <class Ours>
void run(benchmark::State& state, bool cold, Ours ours) {
  setup();
  library::forget_read_manifests();
  (void)library::cards_in({setup().root});  // what a listing keeps, for the warm runs
  pqz::testing::Pair pair;
  std::size_t i = 0;
  for (auto _ : state) {
    const bool ok = pqz::testing::paired(state, pair, i++, ours, anchor, [&] {
      if (cold) library::forget_read_manifests();
    });
    if (!ok) {
      state.SkipWithError("a listing failed");
      return;
    }
  }
  pair.report(state, "anchor_ms");
}

bool listed() { return library::cards_in({setup().root}).at(0).size() == kGuides; }
bool searched() { return library::search(setup().root, "nowhere in any guide").empty(); }

void cards_in_cold(benchmark::State& state) { run(state, true, listed); }
void cards_in_again(benchmark::State& state) { run(state, false, listed); }
void search_cold(benchmark::State& state) { run(state, true, searched); }
void search_again(benchmark::State& state) { run(state, false, searched); }

BENCHMARK(cards_in_cold)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(cards_in_again)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(search_cold)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(search_again)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
