// A 256 MiB archive fetched and published over loopback TLS by the paired client, against curl
// moving the same bytes to and from the same scripted server, each side timed in turn. A fetch
// keeps the bytes and checks their digest on both sides.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/testing/compare.hpp"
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

// A body's length however the client spells its header: the client writes "content-length",
// curl "Content-Length", and a body left unread would hold curl's upload back.
std::uint64_t body_length(std::string head) {
  std::ranges::transform(head, head.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return Peer::length_of(head);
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
        p.discard(body_length(head));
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

// Everything curl writes to its standard output, kept.
std::optional<std::string> curl_output(std::vector<std::string> args) {
  std::string command = "curl";
  for (const auto& a : args) command += " '" + a + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  std::string chunk(1 << 20, '\0');
  for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0;) out.append(chunk.data(), n);
  if (::pclose(pipe) != 0) return std::nullopt;
  return out;
}

void report_rate(benchmark::State& state, const base::testing::Compared& c) {
  state.counters["ours_MBps"] = double(kArchiveBytes) / 1e6 / c.ours.median;
  state.counters["theirs_MBps"] = double(kArchiveBytes) / 1e6 / c.theirs.median;
}

// The client's fetch (its digest checked inside) against curl's, kept and hashed here. Aim: at
// most 1.25× curl.
void BM_ClientGet(benchmark::State& state) {
  const client::Client c = bench().client();
  bool same = true;
  for (auto _ : state) {
    const auto compared = base::testing::compared(
        base::testing::kRepetitions,
        [&] {
          return base::testing::seconds_of([&] {
            auto got = c.get(*wire::GuideId::parse(kId));
            same = same && got && got->bytes.size() == kArchiveBytes;
          });
        },
        [&] {
          return base::testing::seconds_of([&] {
            auto got = curl_output({"-k", "-s", "-f", bench().url()});
            same = same && got && tag_of(*got) == bench().etag;
          });
        });
    base::testing::report(state, compared, 1.25);
    report_rate(state, compared);
  }
  if (!same) state.SkipWithError("a fetch failed or brought other bytes");
}

// The client's publish against curl uploading the same file. Aim: at most 1.25× curl.
void BM_ClientPut(benchmark::State& state) {
  const client::Client c = bench().client();
  const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(archive().begin(), archive().end());
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "orlumo-bench-archive.pqz";
  {
    std::ofstream out(file, std::ios::binary);
    out.write(archive().data(), static_cast<std::streamsize>(archive().size()));
  }
  bool done = true;
  for (auto _ : state) {
    const auto compared = base::testing::compared(
        base::testing::kRepetitions,
        [&] { return base::testing::seconds_of([&] { done = done && c.put(*wire::GuideId::parse(kId), bytes, std::nullopt); }); },
        [&] {
          return base::testing::seconds_of([&] {
            done = done && run({"curl", "-k", "-s", "-f", "-o", "/dev/null", "-T", file.string(), bench().url()});
          });
        });
    base::testing::report(state, compared, 1.25);
    report_rate(state, compared);
  }
  std::filesystem::remove(file);
  if (!done) state.SkipWithError("a publish failed");
}

BENCHMARK(BM_ClientGet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ClientPut)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
