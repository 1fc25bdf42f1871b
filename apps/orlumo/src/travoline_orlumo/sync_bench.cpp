// One sync pass over a working copy of 1,000 guides of 10 steps, all in step with the test
// library server, paired in one iteration with its anchor: listing the same working copy
// (`guides_in`) and reading each guide's saved time. The pass adds the one list request and
// its decisions; the counters give the ratio of the summed times; the aim is at most 1.5.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "library_client/testing/library_server.hpp"
#include "pqz/testing/paired.hpp"
#include "recorder_core/session/store/holds.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "recorder_core/session/testing/bench_library.hpp"
#include "travoline_orlumo/server.hpp"

namespace {

namespace lc = library_client;
namespace store = recorder_core::session::store;
namespace bench = recorder_core::session::testing::bench;

constexpr std::size_t kSyncGuides = 1'000;

struct World {
  std::filesystem::path folder;
  std::filesystem::path root;
  lc::testing::LibraryServer library;
  std::optional<lc::client::Client> client;
  std::map<std::string, travoline_orlumo::server::InStep> records;
  std::string list;

  World() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = (std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / "orlumo-sync-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    root = folder / "server-library.noindex";
    const std::string frame = recorder_core::session::testing::webp_2x2();
    lc::wire::GuideList listed;
    for (std::size_t g = 0; g < kSyncGuides; ++g) {
      recorder_core::session::testing::Guide guide{.id = bench::hex_id(g + 1), .title = "Guide " + std::to_string(g)};
      guide.steps.clear();
      for (std::size_t s = 0; s < bench::kSteps; ++s) guide.steps.push_back("Click \"Export\" " + std::to_string(s));
      auto m = recorder_core::session::testing::manifest_of(guide);
      const std::filesystem::path at = root / guide.id;
      std::filesystem::create_directories(at);
      for (const auto& step : m.steps) base::test_files::plant(at / step.frame.file, frame);
      base::test_files::plant(at / "manifest.json", recorder_core::session::testing::manifest_bytes(guide, m));
      const std::string tag = std::string(48, 'e') + bench::hex_id(g + 1).substr(16);
      records[guide.id] = {tag, store::guide_saved_at(root, guide.id), false, false};
      listed.guides.push_back({*lc::wire::GuideId::parse(guide.id), "Guide", 10, "2026-01-01T00:00:00Z",
                               *lc::wire::Etag::parse(tag), std::nullopt});
    }
    list = *lc::wire::written(listed);
    auto token = lc::token::DeviceToken::make(library.add_device("Desk"));
    client = lc::client::Client::make(library.address(), lc::tls::Trust{lc::tls::Trust::Pinned{library.fingerprint()}},
                                      *token);
  }
  ~World() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

void sync_pass(benchmark::State& state) {
  World world;
  auto in_step = [&] {
    world.library.answer("GET", "/v1/guides", 200, world.list);
    auto guides = world.records;
    travoline_orlumo::server::Sync sync;
    sync.client = &*world.client;
    sync.root = world.root;
    sync.guides = &guides;
    auto passed = travoline_orlumo::server::pass(sync);
    return passed && !*passed && guides == world.records;
  };
  auto anchor = [&] {
    std::size_t saved = 0;
    for (const auto& [id, held] : store::guides_in(world.root))
      if (std::holds_alternative<store::Readable>(held) && store::guide_saved_at(world.root, id)) ++saved;
    return saved == kSyncGuides;
  };
  pqz::testing::Pair pair;
  std::size_t i = 0;
  for (auto _ : state) {
    if (!pqz::testing::paired(state, pair, i++, in_step, anchor)) {
      state.SkipWithError("the pass was not in step");
      return;
    }
  }
  pair.report(state, "anchor_ms");
}

BENCHMARK(sync_pass)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
