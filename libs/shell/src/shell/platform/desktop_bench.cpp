// The desktop bridge's cost: a page's invoke round trip against a bare POST to a constant
// handler of the same scheme, for a small JSON body and a 64 MiB raw one. The page runs a
// batch per iteration and says when it is done.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cstdlib>

#include "shell/platform/desktop.hpp"
#include "webdriver.hpp"

namespace {

using shell::Json;

constexpr const char* kPage = R"(<!doctype html><html><head><script>
const ipc = globalThis.__TRAVOLINE_IPC__;
let big = null;
ipc.listen('run', async ({ payload }) => {
  if (payload.size && (!big || big.length !== payload.size)) big = new Uint8Array(payload.size);
  const body = payload.size ? big : { n: 1, text: 'a step' };
  for (let i = 0; i < payload.count; i++) {
    if (payload.kind === 'invoke') {
      await ipc.invoke('echo', body);
    } else {
      const r = await fetch('bench://localhost/bare', { method: 'POST',
        headers: { 'Content-Type': payload.size ? 'application/octet-stream' : 'application/json' },
        body: payload.size ? body : JSON.stringify(body) });
      await r.text();
    }
  }
  ipc.invoke('finished', {});
});
ipc.invoke('ready', {});
</script></head><body></body></html>)";

struct Bench {
  std::shared_ptr<shell::platform::Desktop> desktop;
  std::optional<shell::App> app;
  std::atomic<int> finished{0};
  bool ready = false;
};

Bench* bench() {
  static Bench* made = [] {
    if (!std::getenv("DISPLAY")) {
      auto display = shell::testing::Desktop::get();
      if (!display) return static_cast<Bench*>(nullptr);
    }
    auto* b = new Bench;
    shell::platform::Desktop::Options o;
    b->desktop = shell::platform::Desktop::make(o);
    if (!b->desktop) return static_cast<Bench*>(nullptr);
    shell::Context c;
    c.product_name = "Bench";
    c.page_scheme = "bench";
    shell::Builder builder;
    builder.register_uri_scheme("bench", [](shell::App&, const shell::Request& r) {
      if (r.url.ends_with("/bench.html")) return shell::Response{200, {{"Content-Type", "text/html"}}, kPage};
      return shell::Response{200, {{"Content-Type", "application/json"}}, "{}"};
    });
    builder.invoke_handler([b](shell::App&, shell::Invocation& call) {
      if (call.command == "ready") b->ready = true;
      if (call.command == "finished") ++b->finished;
      if (call.raw())
        call.responder.resolve(call.raw()->size());
      else
        call.responder.resolve(Json::object());
      return true;
    });
    auto app = builder.build(std::move(c), b->desktop);
    if (!app) return static_cast<Bench*>(nullptr);
    b->app = *app;
    shell::WindowConfig w;
    w.label = "bench";
    w.page = "bench.html";
    if (!b->app->build_window(w)) return static_cast<Bench*>(nullptr);
    while (!b->ready) g_main_context_iteration(nullptr, TRUE);
    return b;
  }();
  return made;
}

void run(benchmark::State& state, const char* kind, int size, int count) {
  Bench* b = bench();
  if (!b) {
    state.SkipWithError("no display for the desktop shell");
    return;
  }
  for (auto _ : state) {
    int want = b->finished + 1;
    b->app->emit_to("bench", "run", Json{{"kind", kind}, {"size", size}, {"count", count}});
    while (b->finished < want) g_main_context_iteration(nullptr, TRUE);
  }
  state.SetItemsProcessed(state.iterations() * count);
  if (size) state.SetBytesProcessed(state.iterations() * count * static_cast<std::int64_t>(size));
}

void BM_InvokeJson(benchmark::State& s) { run(s, "invoke", 0, 100); }
void BM_BarePostJson(benchmark::State& s) { run(s, "bare", 0, 100); }
void BM_InvokeRaw64MiB(benchmark::State& s) { run(s, "invoke", 64 << 20, 1); }
void BM_BarePostRaw64MiB(benchmark::State& s) { run(s, "bare", 64 << 20, 1); }

BENCHMARK(BM_InvokeJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePostJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InvokeRaw64MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePostRaw64MiB)->Unit(benchmark::kMillisecond);

}  // namespace
