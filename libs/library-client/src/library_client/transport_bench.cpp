// A 256 MiB archive fetched and published over loopback TLS by the paired client, beside curl
// moving the same bytes to and from the same scripted server.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "library_client/client.hpp"
#include "library_client/digest.hpp"
#include "base/testing/certificates.hpp"
#include "base/testing/https_server.hpp"

extern char** environ;

namespace {

using namespace library_client;
using base::testing::Peer;

constexpr std::size_t kArchiveBytes = 256u << 20;
const std::string kId = "0123456789abcdef0123456789abcdef";

const std::string& archive() {
  static const std::string kBytes = [] {
    std::string out(kArchiveBytes, '\0');
    std::uint32_t x = 2463534242u;
    for (char& c : out) {  // xorshift: bytes that do not compress
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      c = static_cast<char>(x);
    }
    return out;
  }();
  return kBytes;
}

std::string tag_of(const std::string& bytes) {
  return wire::Etag::of_digest(
             digest::sha256({std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())}))
      .text();
}

std::string summary_json() {
  return R"({"id":")" + kId + R"(","title":"Bench","steps":1,"updatedAt":"2024-05-01T10:00:00Z","etag":")" +
         std::string(64, 'a') + "\"}";
}

// Serves the archive to every GET and takes every PUT's body, dropping it.
struct Bench {
  base::testing::Identity identity = base::testing::self_signed();
  base::testing::HttpsServer https{identity};
  std::string etag = tag_of(archive());

  Bench() {
    https.then([this](Peer& p) {
      const std::string head = p.read_head();
      if (head.starts_with("GET")) {
        p.send(base::testing::answer(200, {"content-length: " + std::to_string(archive().size()), "etag: \"" + etag + "\""}));
        p.send(archive());
      } else {
        if (Peer::expects_continue(head)) p.send(base::testing::answer(100));
        p.discard(Peer::length_of(head));
        p.send(base::testing::answer_with(201, summary_json()));
      }
      p.wait_closed();
    });
  }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(https.port()) + "/v1/guides/" + kId; }
  client::Client client() const {
    return client::Client::make(*address::Address::make("127.0.0.1", https.port()),
                                tls::Trust{tls::Trust::Pinned{*fingerprint::Fingerprint::of_certificate(identity.der())}},
                                *token::DeviceToken::make(std::string(64, 'd')));
  }
};

Bench& bench() {
  static Bench b;
  return b;
}

bool run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_ClientGet(benchmark::State& state) {
  const client::Client c = bench().client();
  for (auto _ : state) {
    auto got = c.get(*wire::GuideId::parse(kId));  // the digest is checked inside
    if (!got || got->bytes.size() != kArchiveBytes) state.SkipWithError("get failed");
    benchmark::DoNotOptimize(got);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kArchiveBytes));
}

void BM_CurlGet(benchmark::State& state) {
  for (auto _ : state) {
    if (!run({"curl", "-k", "-s", "-f", "-o", "/dev/null", bench().url()})) state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kArchiveBytes));
}

void BM_ClientPut(benchmark::State& state) {
  const client::Client c = bench().client();
  const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(archive().begin(), archive().end());
  for (auto _ : state) {
    auto put = c.put(*wire::GuideId::parse(kId), bytes, std::nullopt);
    if (!put) state.SkipWithError("put failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kArchiveBytes));
}

void BM_CurlPut(benchmark::State& state) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "orlumo-bench-archive.pqz";
  {
    std::ofstream out(file, std::ios::binary);
    out.write(archive().data(), static_cast<std::streamsize>(archive().size()));
  }
  for (auto _ : state) {
    if (!run({"curl", "-k", "-s", "-f", "-o", "/dev/null", "-T", file.string(), bench().url()}))
      state.SkipWithError("curl failed");
  }
  std::filesystem::remove(file);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kArchiveBytes));
}

BENCHMARK(BM_ClientGet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CurlGet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ClientPut)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CurlPut)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
