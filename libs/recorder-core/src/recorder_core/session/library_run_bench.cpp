// The runnable guides of one root of 2,000 guides of 10 steps, each paired in one iteration
// with reading the same manifests whole and parsing them with the strict JSON reader (the
// anchor), alternating which goes first. The counters give the ratio of the summed times; the
// listing aims at 3 times the anchor at most.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "base/json.hpp"
#include "pqz/testing/paired.hpp"
#include "recorder_core/session/library_run.hpp"
#include "recorder_core/session/testing/guides.hpp"

namespace {

namespace fs = std::filesystem;
namespace library_run = recorder_core::session::library_run;
namespace guides = recorder_core::session::testing;

constexpr std::size_t kRunnableGuides = 2'000;

struct Runnables {
  fs::path folder;
  fs::path root;
  std::vector<fs::path> manifests;

  Runnables() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = (fs::path(tmp && *tmp ? tmp : "/tmp") / "orlumo-run-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    root = folder / "library.noindex";
    for (std::size_t g = 0; g < kRunnableGuides; ++g) {
      char id[33];
      std::snprintf(id, sizeof id, "%032zx", g + 1);
      guides::Guide guide{.id = id, .title = "Send the monthly report " + std::to_string(g), .steps = {}, .texts = {}};
      for (int s = 0; s < 10; ++s) guide.steps.push_back("Click \"Export\" in the toolbar of window " + std::to_string(s));
      auto m = guides::manifest_of(guide);
      for (std::size_t s = 0; s < m.steps.size(); ++s) {
        m.steps[s].description = "Saves the report as a file in the shared folder";
        m.steps[s].app = recorder_core::session::manifest::StepApp{"Reports", "com.example.reports." + std::to_string(s % 3), std::nullopt};
      }
      manifests.push_back(guides::file_guide(root, guide, m) / "manifest.json");
    }
  }
  ~Runnables() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

Runnables& runnables() {
  static Runnables r;
  return r;
}

bool read_and_parsed() {
  for (const fs::path& file : runnables().manifests) {
    auto bytes = base::files::read_whole(file);
    if (!bytes || !base::json::parse(*bytes)) return false;
  }
  return true;
}

bool listed() { return library_run::runnable(runnables().root).size() == kRunnableGuides; }

void runnable_guides(benchmark::State& state) {
  runnables();
  pqz::testing::Pair pair;
  std::size_t i = 0;
  for (auto _ : state) {
    if (!pqz::testing::paired(state, pair, i++, listed, read_and_parsed, [] {})) {
      state.SkipWithError("a listing failed");
      return;
    }
  }
  pair.report(state, "anchor_ms");
}

BENCHMARK(runnable_guides)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
