// The transport against one curl process on the same loopback server, both keeping every
// body and hashing it, and reading an answer against a plain parse of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/json.hpp"
#include "base/testing/compare.hpp"
#include "orlumo_ai/testing/http_server.hpp"
#include "orlumo_ai/transport.hpp"
#include "orlumo_ai/wire.hpp"

namespace {

using orlumo_ai::testing::HttpServer;

constexpr int FETCHES = 100;

std::string big_answer() {
  std::string content(orlumo_ai::transport::MAX_BODY - 100, 'a');
  nlohmann::json v = {{"choices", nlohmann::json::array({{{"message", {{"content", content}}}}})}};
  return v.dump();
}

std::size_t hash_of(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }

// A command's standard output taken one body of `size` bytes at a time, each kept whole and
// handed to `each` before the next is read, as the transport keeps one answer at a time.
void bodies_of(const std::string& command, std::size_t size, const std::function<void(std::string_view)>& each) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return;
  std::string kept(size, '\0');
  for (;;) {
    std::size_t got = 0;
    for (std::size_t n; got < size && (n = std::fread(kept.data() + got, 1, size - got, pipe)) > 0;) got += n;
    if (got < size) break;
    each(kept);
  }
  ::pclose(pipe);
}

// A hundred fetches by the transport against one curl process fetching the same hundred, each
// body kept whole and hashed on both sides, one at a time. Aim: at most 1.25× curl.
void http_client_100(benchmark::State& state) {
  const std::string body(orlumo_ai::transport::MAX_BODY, 'x');
  HttpServer server({HttpServer::reply("200 OK", body)}, true);
  auto client = orlumo_ai::transport::HttpClient::make();
  orlumo_ai::transport::HttpRequest request;
  request.url = *base::url::parse(server.url());
  request.post = false;
  std::string command = "curl -s";
  for (int i = 0; i < FETCHES; ++i) command += " " + server.url();
  std::size_t ours = 0, theirs = 0;
  for (auto _ : state) {
    const auto c = base::testing::compared(
        base::testing::kRepetitions,
        [&] {
          return base::testing::seconds_of([&] {
            for (int i = 0; i < FETCHES; ++i)
              if (auto got = client->send(request)) ours += hash_of(got->body) == hash_of(body);
          });
        },
        [&] {
          return base::testing::seconds_of([&] {
            bodies_of(command, body.size(), [&](std::string_view got) { theirs += hash_of(got) == hash_of(body); });
          });
        });
    base::testing::report(state, c, 1.25);
  }
  if (ours != theirs) state.SkipWithError("the two sides did not fetch the same bodies");
}

void answer_text_8mib(benchmark::State& state) {
  const std::string body = big_answer();
  for (auto _ : state)
    benchmark::DoNotOptimize(orlumo_ai::wire::answer_text(orlumo_ai::wire::Dialect::openai_json, body));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

void plain_parse_8mib(benchmark::State& state) {
  const std::string body = big_answer();
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(body));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

BENCHMARK(http_client_100)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(answer_text_8mib)->Unit(benchmark::kMillisecond);
BENCHMARK(plain_parse_8mib)->Unit(benchmark::kMillisecond);

}  // namespace
