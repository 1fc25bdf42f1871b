// The largest guide list a server may send (64 MiB), read by the strict reader with its checks
// beside a plain nlohmann parse of the same bytes.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

#include "library_client/wire.hpp"

namespace {

constexpr std::size_t kListBytes = 64u << 20;

const std::string& guide_list() {
  static const std::string kText = [] {
    std::string out = R"({"server":"bench","guides":[)";
    char id[33];
    for (unsigned n = 0; out.size() < kListBytes - 512; ++n) {
      std::snprintf(id, sizeof id, "%032x", n);
      if (n > 0) out += ',';
      const std::string tag = std::string(id) + id;
      out += R"({"id":")";
      out += id;
      out += R"(","title":"Send the monthly report \u00e9 )";
      out += std::to_string(n);
      out += R"(","steps":)";
      out += std::to_string(n % 200);
      out += R"(,"updatedAt":"2024-05-01T10:00:00Z","etag":")";
      out += tag;
      out += R"(","coverHash":)";
      out += n % 2 == 0 ? "null" : "\"" + tag + "\"";
      out += R"(,"tags":["a","b"]})";
    }
    out += "]}";
    return out;
  }();
  return kText;
}

void strict_guide_list(benchmark::State& state) {
  const std::string& text = guide_list();
  for (auto _ : state) {
    auto list = library_client::wire::read<library_client::wire::GuideList>(text);
    if (!list) state.SkipWithError(list.error().message.c_str());
    benchmark::DoNotOptimize(list);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void plain_parse(benchmark::State& state) {
  const std::string& text = guide_list();
  for (auto _ : state) {
    auto value = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(strict_guide_list)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(plain_parse)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
