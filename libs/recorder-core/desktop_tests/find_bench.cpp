// Finding the last of 400 controls in walk order, by identifier and by label, each iteration
// paired with a bare walk of the same window through the same desk (one batched read of role,
// subrole, identifier and children per element), so that both sides see the same load. The
// time is the look's; "ratio" is the median of look / bare walk over the iterations, with its
// tenth and ninetieth percentiles.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>

#include "find_world.hpp"
#include "recorder_core/capture/element/platform.hpp"
#include "recorder_core/journey/find.hpp"
#include "recorder_core/journey/find/platform.hpp"

namespace recorder_core::journey::find {
namespace {

using capture::element::platform::testing::eventually;
using capture::element::platform::testing::World;
using capture::step_check::Identifier;
using capture::step_check::Label;
using Clock = std::chrono::steady_clock;

struct Bench {
  World* world = nullptr;
  std::unique_ptr<testing::FindWindow> window;
  std::optional<Ax> root;
  std::string failure;
};

Bench& bench() {
  static Bench b = [] {
    Bench made;
    made.world = World::get();
    if (!made.world->skip_reason.empty() || !made.world->failure.empty()) {
      made.failure = made.world->skip_reason + made.world->failure;
      return made;
    }
    if (!capture::install_system_backends()) {
      made.failure = "the X display does not serve the capture's backends";
      return made;
    }
    capture::element::platform::desk_seam().install(made.world->desk);
    auto window = testing::FindWindow::open("many");
    if (!window) {
      made.failure = window.error();
      return made;
    }
    made.window = std::move(*window);
    platform::System desk;
    const auto pid = made.window->pid();
    if (!eventually([&] { return desk.frontmost() == pid && (made.root = desk.focused_window(pid)); }))
      made.failure = "the window never came in front";
    return made;
  }();
  return b;
}

// Every element under the root, breadth first, one batched read each.
std::size_t bare_walk(capture::element::platform::Desk& desk, const Ax& root) {
  static constexpr std::array<std::string_view, 4> kNames = {"AXRole", "AXSubrole", "AXIdentifier", "AXChildren"};
  std::deque<Ax> queue{root};
  std::size_t read = 0;
  while (!queue.empty()) {
    Ax at = std::move(queue.front());
    queue.pop_front();
    auto values = desk.copy_many(at, kNames);
    ++read;
    if (!values || values->size() != kNames.size()) continue;
    if (const auto* kids = std::get_if<capture::element::platform::RawList>(&(*values)[3]))
      for (const auto& k : kids->items)
        if (k) queue.push_back(*k);
  }
  return read;
}

void look_against_bare_walk(benchmark::State& state, const By& by) {
  Bench& b = bench();
  if (!b.failure.empty()) {
    state.SkipWithError(b.failure.c_str());
    return;
  }
  platform::System desk;
  payload::Step step;
  step.app_key = testing::kFindWindow;
  step.by = by;
  const Stop go_on = [] { return false; };
  std::vector<double> ratios;
  double bare_total = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto look = look_fully(desk, step, go_on);
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(bare_walk(*b.world->desk, *b.root));
    const auto t2 = Clock::now();
    if (!std::holds_alternative<Look::Found>(look.kind)) {
      state.SkipWithError("the last control was not found");
      return;
    }
    const double looked = std::chrono::duration<double>(t1 - t0).count();
    const double bare = std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(looked);
    ratios.push_back(looked / bare);
    bare_total += bare;
  }
  std::ranges::sort(ratios);
  auto at = [&](double q) { return ratios[std::min(ratios.size() - 1, std::size_t(q * double(ratios.size())))]; };
  state.counters["ratio"] = at(0.5);
  state.counters["ratio_p10"] = at(0.1);
  state.counters["ratio_p90"] = at(0.9);
  state.counters["bare_ms"] = 1000 * bare_total / double(ratios.size());
}

void LookByIdentifierAgainstABareWalk(benchmark::State& state) {
  look_against_bare_walk(state, Identifier{"AXButton", "button-400"});
}
BENCHMARK(LookByIdentifierAgainstABareWalk)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void LookByLabelAgainstABareWalk(benchmark::State& state) {
  look_against_bare_walk(state, Label{"AXButton", "b400"});
}
BENCHMARK(LookByLabelAgainstABareWalk)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
}  // namespace recorder_core::journey::find

int main(int argc, char** argv) {
  shell::testing::in_own_session(argc, argv);
  recorder_core::journey::find::testing::OwnEntries entries;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
