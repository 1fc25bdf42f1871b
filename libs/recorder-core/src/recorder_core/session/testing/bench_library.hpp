#pragma once
// Benchmark-only: one library of 10,000 guides of 10 steps in a fresh folder, laid out as the
// data folder's own library ("library.noindex"), and the anchor the library's benchmarks pair
// with: reading the same manifests whole and parsing them with the strict JSON reader.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "base/json.hpp"
#include "recorder_core/session/testing/guides.hpp"

namespace recorder_core::session::testing::bench {

constexpr std::size_t kGuides = 10'000;
constexpr std::size_t kSteps = 10;

inline std::string hex_id(std::size_t n) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id(32, '0');
  for (std::size_t i = 0; i < 32 && n; ++i, n >>= 4) id[31 - i] = kHex[n & 15];
  return id;
}

struct Setup {
  std::filesystem::path folder;
  std::filesystem::path root;
  std::vector<std::filesystem::path> manifests;

  Setup() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = (std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / "orlumo-library-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    root = folder / "library.noindex";
    const std::string frame = webp_2x2();
    for (std::size_t g = 0; g < kGuides; ++g) {
      Guide guide{.id = hex_id(g + 1), .title = "Send the monthly report " + std::to_string(g)};
      guide.steps.clear();
      for (std::size_t s = 0; s < kSteps; ++s)
        guide.steps.push_back("Click \"Export\" in the toolbar of window " + std::to_string(s));
      auto m = manifest_of(guide);
      for (auto& step : m.steps) step.description = "Saves the report as a file in the shared folder";
      const std::filesystem::path at = root / guide.id;
      std::filesystem::create_directories(at);
      for (const auto& step : m.steps) base::test_files::plant(at / step.frame.file, frame);
      base::test_files::plant(at / "manifest.json", manifest_bytes(guide, m));
      manifests.push_back(at / "manifest.json");
    }
  }
  ~Setup() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

inline Setup& setup() {
  static Setup s;
  return s;
}

inline bool anchor() {
  for (const std::filesystem::path& file : setup().manifests) {
    auto bytes = base::files::read_whole(file);
    if (!bytes || !base::json::parse(*bytes)) return false;
  }
  return true;
}

}  // namespace recorder_core::session::testing::bench
