// Writing and reading guide archives, each paired in one iteration with the standard zip tools
// on the same entries: `zip -X -n .webp` followed by a file and folder sync against
// write_to_path (and the in-memory write), `unzip -t -qq` against a read from the file. The
// counters give the ratios of the summed times and, for a read, the heap's peak over the
// archive's size.
//
// Content: guides of 20 steps, one distinct 1280 x 800 lossy WebP frame per step (about 250 KB
// each, from noisy generated pixels, so they do not compress to nothing). The argument is the
// number of guides: 3 (about 15 MB), 20 (about 100 MB), 100 (about 500 MB). Sixty frames are
// encoded; the further ones are copies with bytes changed near their end, which nothing here
// decodes, so that every frame is distinct.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>
#include <webp/encode.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "pqz/read.hpp"
#include "pqz/testing/paired.hpp"
#include "pqz/write.hpp"

// ---- A counting heap: live bytes and their peak, for the memory of a read.

namespace {
std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_peak{0};

void* counted(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  const std::int64_t live = g_live.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p))) +
                            static_cast<std::int64_t>(malloc_usable_size(p));
  std::int64_t peak = g_peak.load(std::memory_order_relaxed);
  while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
  }
  return p;
}

void uncounted(void* p) {
  if (p == nullptr) return;
  g_live.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
  std::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return counted(n); }
void* operator new[](std::size_t n) { return counted(n); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }

namespace {

namespace fs = std::filesystem;
using pqz::testing::Pair;
using pqz::testing::run;

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr std::size_t kStepsPerGuide = 20;
constexpr std::size_t kEncodedFrames = 60;


std::string encoded_frame(std::uint32_t seed) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
  std::uint32_t state = seed * 2654435761u + 1;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      state = state * 1664525u + 1013904223u;
      const int noise = static_cast<int>(state >> 24) - 128;
      std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
      // A window-like layout (bands and panels) under noise, unlike from frame to frame.
      const int band = ((y / 40) + static_cast<int>(seed)) % 7;
      const int panel = ((x / 160) * 37 + static_cast<int>(seed) * 11) % 255;
      p[0] = static_cast<std::uint8_t>(std::clamp(panel + noise / 5, 0, 255));
      p[1] = static_cast<std::uint8_t>(std::clamp(band * 36 + noise / 5, 0, 255));
      p[2] = static_cast<std::uint8_t>(std::clamp((x + y + static_cast<int>(seed) * 5) % 256 + noise / 5, 0, 255));
    }
  }
  std::uint8_t* out = nullptr;
  const std::size_t n = WebPEncodeRGB(rgb.data(), kWidth, kHeight, kWidth * 3, 70, &out);
  std::string bytes(reinterpret_cast<const char*>(out), n);
  WebPFree(out);
  if (n == 0) std::abort();
  return bytes;
}

const std::vector<std::string>& encoded_frames() {
  static const std::vector<std::string> kFrames = [] {
    std::vector<std::string> frames;
    for (std::size_t i = 0; i < kEncodedFrames; ++i) frames.push_back(encoded_frame(static_cast<std::uint32_t>(i)));
    return frames;
  }();
  return kFrames;
}

std::string guide_id(std::size_t n) {
  char id[33];
  std::snprintf(id, sizeof id, "%032zx", n + 1);
  return id;
}

pqz::doc::GuideDoc guide_doc(std::size_t n) {
  pqz::doc::GuideDoc d;
  d.schema_version = 3;
  d.exported_at = "2024-05-01T10:00:00.000Z";
  d.guide.id = guide_id(n);
  d.guide.title = "Send the monthly report " + std::to_string(n + 1);
  d.guide.description = "From the finance folder to the team's shared inbox.";
  d.guide.kind = "STANDARD";
  d.guide.visibility = "private";
  for (std::size_t s = 0; s < kStepsPerGuide; ++s) {
    pqz::doc::Step step;
    step.position = static_cast<std::uint32_t>(s);
    step.step_type = "STANDARD";
    step.title = "Click \"Export\" in the toolbar of the report window, step " + std::to_string(s + 1);
    step.media = pqz::doc::Media{"", "image/webp", kWidth, kHeight,
                                 {pqz::doc::Callout{"c1", 1, 42.5, 17.25, "Export"}}};
    d.guide.steps.push_back(std::move(step));
  }
  return d;
}

// One size of content, its archive, and its entries as files for the zip tools.
struct Setup {
  std::vector<std::string> frames;
  std::vector<pqz::write::GuideInput> guides;
  fs::path folder;
  fs::path archive;   // written by write_to_path
  fs::path stage;     // the archive's entries as files
  std::vector<std::string> names;  // in the archive's order
  std::uint64_t archive_bytes = 0;

  ~Setup() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

const pqz::doc::CreatedBy& creator() {
  static const pqz::doc::CreatedBy kCreator{"Orlumo", "1.5.1", "macos"};
  return kCreator;
}

const auto kNow = std::chrono::system_clock::time_point{std::chrono::seconds(1714557600)};

Setup& setup(std::size_t guide_count) {
  static std::map<std::size_t, std::unique_ptr<Setup>> setups;
  auto& slot = setups[guide_count];
  if (slot) return *slot;
  slot = std::make_unique<Setup>();
  Setup& s = *slot;

  const auto& encoded = encoded_frames();
  const std::size_t count = guide_count * kStepsPerGuide;
  for (std::size_t i = 0; i < count; ++i) {
    std::string f = encoded[i % encoded.size()];
    if (i >= encoded.size()) {
      const std::uint64_t variant = i;
      std::memcpy(f.data() + f.size() - 16, &variant, sizeof variant);
    }
    s.frames.push_back(std::move(f));
  }
  for (std::size_t g = 0; g < guide_count; ++g) {
    pqz::write::GuideInput input{guide_doc(g), {}, std::nullopt};
    for (std::size_t st = 0; st < kStepsPerGuide; ++st) {
      const std::string& f = s.frames[g * kStepsPerGuide + st];
      input.frames.emplace_back(pqz::write::Bytes(reinterpret_cast<const std::uint8_t*>(f.data()), f.size()));
    }
    s.guides.push_back(std::move(input));
  }

  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = (fs::path(tmp && *tmp ? tmp : "/tmp") / "pqz-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  s.folder = pattern;
  s.archive = s.folder / "guides.pqz";
  s.stage = s.folder / "stage";
  if (!pqz::write::write_to_path(s.archive, s.guides, creator(), kNow)) std::abort();
  s.archive_bytes = fs::file_size(s.archive);
  if (run({"unzip", "-qq", "-o", s.archive.string(), "-d", s.stage.string()}) != 0) std::abort();

  auto source = pqz::read::FileSource::open(s.archive);
  if (!source) std::abort();
  auto package = pqz::read::read(*source);
  if (!package) std::abort();
  s.names = {"mimetype", "pqz.json"};
  for (const auto& id : package->envelope.guides) s.names.push_back("guides/" + id + "/guide.json");
  for (const auto& [name, bytes] : package->frames) s.names.push_back(name);
  return s;
}

// zip, then the file and its folder forced to storage, as write_to_path does.
bool zip_and_sync(const Setup& s, const fs::path& out) {
  std::vector<std::string> args = {"zip", "-X", "-q", "-n", ".webp", out.string()};
  args.insert(args.end(), s.names.begin(), s.names.end());
  return run(args, s.stage) == 0 && pqz::testing::sync_file_and_folder(out);
}

// Freed memory goes back to the system before each of our runs, so that each meets fresh pages
// as a new process would (page faults are much of a read's cost).
template <class Ours, class Theirs>
bool paired_fresh(benchmark::State& state, Pair& pair, std::size_t iteration, Ours ours, Theirs theirs) {
  return pqz::testing::paired(state, pair, iteration, ours, theirs, [] { malloc_trim(0); });
}

void write_file(benchmark::State& state) {
  Setup& s = setup(static_cast<std::size_t>(state.range(0)));
  const fs::path ours = s.folder / "written.pqz";
  const fs::path theirs = s.folder / "zipped.zip";
  Pair pair;
  std::size_t i = 0;
  for (auto _ : state) {
    fs::remove(ours);
    fs::remove(theirs);
    const bool ok = paired_fresh(
        state, pair, i++,
        [&] { return pqz::write::write_to_path(ours, s.guides, creator(), kNow).has_value(); },
        [&] { return zip_and_sync(s, theirs); });
    if (!ok) {
      state.SkipWithError("a write failed");
      return;
    }
  }
  pair.report(state, "zip_sync_ms");
  state.counters["archive_mb"] = static_cast<double>(s.archive_bytes) / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.archive_bytes));
}

void write_memory(benchmark::State& state) {
  Setup& s = setup(static_cast<std::size_t>(state.range(0)));
  const fs::path theirs = s.folder / "zipped.zip";
  Pair pair;
  std::size_t i = 0;
  for (auto _ : state) {
    fs::remove(theirs);
    const bool ok = paired_fresh(
        state, pair, i++,
        [&] {
          auto sink = pqz::write::write(pqz::write::MemorySink{}, s.guides, creator(), kNow);
          return sink && sink->bytes.size() == s.archive_bytes;
        },
        [&] { return zip_and_sync(s, theirs); });
    if (!ok) {
      state.SkipWithError("a write failed");
      return;
    }
  }
  pair.report(state, "zip_sync_ms");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.archive_bytes));
}

void read_file(benchmark::State& state) {
  Setup& s = setup(static_cast<std::size_t>(state.range(0)));
  Pair pair;
  std::int64_t peak = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    const bool ok = paired_fresh(
        state, pair, i++,
        [&] {
          const std::int64_t before = g_live.load();
          g_peak.store(before);
          bool read = false;
          {
            auto source = pqz::read::FileSource::open(s.archive);
            if (source) {
              auto package = pqz::read::read(*source);
              read = package && package->frames.size() == s.frames.size();
            }
          }
          peak = std::max(peak, g_peak.load() - before);
          return read;
        },
        [&] { return run({"unzip", "-t", "-qq", s.archive.string()}) == 0; });
    if (!ok) {
      state.SkipWithError("a read failed");
      return;
    }
  }
  pair.report(state, "unzip_t_ms");
  state.counters["peak_mb"] = static_cast<double>(peak) / 1e6;
  state.counters["peak_ratio"] = static_cast<double>(peak) / static_cast<double>(s.archive_bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.archive_bytes));
}

void sizes(benchmark::internal::Benchmark* b) {
  b->ArgName("guides")->Arg(3)->Arg(20)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(write_file)->Apply(sizes);
BENCHMARK(write_memory)->Apply(sizes);
BENCHMARK(read_file)->Apply(sizes);

}  // namespace
