// Texts built to defeat naive look-ahead: each must stay linear in its length.
#include <benchmark/benchmark.h>

#include <string>

#include "orlumo_ai/plain.hpp"

namespace {

std::string brackets(std::size_t n) { return std::string(n, '['); }

std::string growing_backtick_runs(std::size_t n) {
  std::string s;
  for (std::size_t k = 1; s.size() < n; ++k) s += std::string(k, '`') + "a";
  return s;
}

std::string star_a_underscore(std::size_t n) {
  std::string s;
  while (s.size() < n) s += "*a_";
  return s;
}

std::string nested_links(std::size_t depth) {
  std::string s(depth, '[');
  s += "x";
  for (std::size_t i = 0; i < depth; ++i) s += "](u)";
  return s;
}

template <std::string (*Make)(std::size_t)>
void plain_of(benchmark::State& state) {
  const std::string text = Make(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(orlumo_ai::plain::plain(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(plain_of<brackets>)->Range(1 << 16, 1 << 20);
BENCHMARK(plain_of<growing_backtick_runs>)->Range(1 << 16, 1 << 20);
BENCHMARK(plain_of<star_a_underscore>)->Range(1 << 16, 1 << 20);
BENCHMARK(plain_of<nested_links>)->Range(1 << 12, 100000);

}  // namespace
