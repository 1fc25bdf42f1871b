// Exporting one library guide and reading the archive back, each paired in one iteration with the
// standard zip tools on the same bytes: `zip -0 -q` of the frame files followed by a sync of the
// zip against export_one, and `unzip -tq` against the import's read. The counters give the
// ratio of the summed times.
//
// Content: one library guide of 200 steps, each with its own 512 KiB frame file (a WebP header
// over noise, which nothing here decodes), about 100 MB in all.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pqz/testing/archives.hpp"
#include "pqz/testing/paired.hpp"
#include "recorder_core/session/manifest/records.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "travoline_orlumo/pqz_export.hpp"
#include "travoline_orlumo/pqz_import.hpp"

namespace {

namespace fs = std::filesystem;
namespace manifest = recorder_core::session::manifest;
namespace store = recorder_core::session::store;
using pqz::testing::Pair;
using pqz::testing::paired;
using pqz::testing::run;

constexpr std::size_t kSteps = 200;
constexpr std::size_t kFrameBytes = 512 * 1024;
const std::string kId(32, 'a');

struct Setup {
  fs::path folder;
  fs::path root;
  std::vector<std::string> names;  // the frame files, relative to the guide's folder
  fs::path archive;

  Setup() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = (fs::path(tmp && *tmp ? tmp : "/tmp") / "orlumo-pqz-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    root = folder / "library";
    fs::create_directories(root);
    archive = folder / "guide.pqz";

    const fs::path guide = root / kId;
    fs::create_directories(guide);
    manifest::Manifest m;
    m.recording.appVersion = "1.5.1";
    m.recording.startedAt = 1700000000000;
    m.recording.end = manifest::End{};
    m.recording.title = "Send the monthly report";
    m.recording.displays = {manifest::Display{0, 0, 1280, 800, 1}};
    std::uint32_t state = 1;
    for (std::size_t i = 0; i < kSteps; ++i) {
      std::string noise(kFrameBytes, '\0');
      for (char& c : noise) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
      }
      const std::string frame = pqz::testing::as_string(pqz::testing::webp(1280, 800, noise));
      const std::string name = store::frame_name(i + 1);
      base_plant(guide / name, frame);
      names.push_back(name);
      manifest::Step step;
      step.index = i;
      step.seq = i + 1;
      step.title = "Click \"Export\" in the toolbar, step " + std::to_string(i + 1);
      step.frame = manifest::FrameFile{name, 1280, 800, 1, {}};
      step.redacted = true;
      m.steps.push_back(std::move(step));
    }
    m.recording.accounting.captured = kSteps;
    auto bytes = m.to_bytes(std::nullopt);
    if (!bytes) std::abort();
    base_plant(guide / "manifest.json", *bytes);
    if (!travoline_orlumo::pqz_export::export_one(root, kId, archive)) std::abort();
  }
  ~Setup() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  static void base_plant(const fs::path& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    ::close(fd);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void export_one(benchmark::State& state) {
  Setup& s = setup();
  const fs::path ours = s.folder / "exported.pqz";
  const fs::path theirs = s.folder / "zipped.zip";
  Pair pair;
  std::size_t i = 0;
  for (auto _ : state) {
    fs::remove(ours);
    fs::remove(theirs);
    const bool ok = paired(
        state, pair, i++, [&] { return travoline_orlumo::pqz_export::export_one(s.root, kId, ours).has_value(); },
        [&] {
          std::vector<std::string> args = {"zip", "-0", "-q", theirs.string()};
          args.insert(args.end(), s.names.begin(), s.names.end());
          return run(args, s.root / kId) == 0 && pqz::testing::sync_file_and_folder(theirs);
        });
    if (!ok) {
      state.SkipWithError("an export failed");
      return;
    }
  }
  pair.report(state, "zip_sync_ms");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(s.archive)));
}

void read(benchmark::State& state) {
  Setup& s = setup();
  Pair pair;
  std::size_t i = 0;
  for (auto _ : state) {
    const bool ok = paired(
        state, pair, i++,
        [&] {
          auto view = travoline_orlumo::pqz_import::read(s.archive, {});
          travoline_orlumo::pqz_import::forget_waiting();
          return view && view->guides.size() == 1 && view->guides[0].steps == kSteps;
        },
        [&] { return run({"unzip", "-tq", s.archive.string()}) == 0; });
    if (!ok) {
      state.SkipWithError("a read failed");
      return;
    }
  }
  pair.report(state, "unzip_t_ms");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(s.archive)));
}

BENCHMARK(export_one)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(read)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
