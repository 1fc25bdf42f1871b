// The transport against one curl process on the same loopback server, and reading an answer
// against a plain parse of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "base/json.hpp"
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

void http_client_100(benchmark::State& state) {
  HttpServer server({HttpServer::reply("200 OK", std::string(orlumo_ai::transport::MAX_BODY, 'x'))}, true);
  auto client = orlumo_ai::transport::HttpClient::make();
  orlumo_ai::transport::HttpRequest request;
  request.url = *base::url::parse(server.url());
  request.post = false;
  for (auto _ : state)
    for (int i = 0; i < FETCHES; ++i) benchmark::DoNotOptimize(client->send(request));
}

void curl_process_100(benchmark::State& state) {
  HttpServer server({HttpServer::reply("200 OK", std::string(orlumo_ai::transport::MAX_BODY, 'x'))}, true);
  std::string command = "curl -s";
  for (int i = 0; i < FETCHES; ++i) command += " -o /dev/null " + server.url();
  for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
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

BENCHMARK(http_client_100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(curl_process_100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(answer_text_8mib)->Unit(benchmark::kMillisecond);
BENCHMARK(plain_parse_8mib)->Unit(benchmark::kMillisecond);

}  // namespace
