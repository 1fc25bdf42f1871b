#pragma once
// Test-only: a small library guide written into a root as the store keeps one: redacted picture
// steps with WebP frames (2×2 unless told), text steps after the first, and the kept top-level keys.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/json_fields.hpp"
#include "base/testing/scratch.hpp"
#include "recorder_core/capture/frame.hpp"
#include "recorder_core/session/manifest/reading.hpp"
#include "recorder_core/session/manifest/records.hpp"
#include "recorder_core/session/store/layout.hpp"

namespace recorder_core::session::testing {

struct Guide {
  std::string id;  // the folder's name, as written
  std::optional<std::string> title = "Onboarding";
  std::uint64_t started_at = 1700000000000;
  std::vector<std::string> steps = {"Click Orders", "Click Save"};  // each step's recorded title
  std::vector<std::string> texts = {"Check the total"};             // text steps after the first
  std::optional<std::string> collection;                            // kept as written
  std::optional<manifest::Translated> translation;
  std::optional<std::string> os = "macos";  // the recording's system; none: not said
  std::uint32_t frame_width = 2;             // every frame's size in pixels
  std::uint32_t frame_height = 2;
};

// A test with a library root of its own, "library.noindex" in its scratch folder.
class LibraryRootTest : public base::test_files::ScratchTest {
 protected:
  std::filesystem::path root;
  void SetUp() override {
    ScratchTest::SetUp();
    root = dir_ / "library.noindex";
    std::filesystem::create_directories(root);
  }
};

// Sets a file's modification time to `ms` after the epoch; false when it cannot.
inline bool touch_ms(const std::filesystem::path& file, std::uint64_t ms) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(ms / 1000);
  times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(ms % 1000) * 1'000'000;
  return ::utimensat(AT_FDCWD, file.c_str(), times, 0) == 0;
}

// A picture of one colour, encoded as every frame is.
inline std::string webp_of(std::uint32_t width, std::uint32_t height, std::uint8_t shade = 0x80) {
  capture::frame::Grabbed g;
  g.width = width;
  g.height = height;
  g.pixels.assign(std::size_t{width} * height * 4, shade);
  for (std::size_t i = 3; i < g.pixels.size(); i += 4) g.pixels[i] = 0xff;
  auto frame = std::move(g).encode();
  return frame ? std::string(frame->webp.begin(), frame->webp.end()) : std::string();
}
inline std::string webp_2x2(std::uint8_t shade = 0x80) { return webp_of(2, 2, shade); }

// A picture of that size drawn like a window on a desktop: a title bar, a sidebar and rows, in
// a hue of its own.
inline std::string webp_window(std::uint32_t width, std::uint32_t height, std::uint8_t shade) {
  if (width == 2 && height == 2) return webp_2x2(shade);
  capture::frame::Grabbed g;
  g.width = width;
  g.height = height;
  g.pixels.assign(std::size_t{width} * height * 4, 0xff);
  auto fill = [&](std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1, std::uint8_t r, std::uint8_t gr,
                  std::uint8_t b) {
    for (std::uint32_t y = y0; y < std::min(y1, height); ++y)
      for (std::uint32_t x = x0; x < std::min(x1, width); ++x) {
        std::uint8_t* p = &g.pixels[(std::size_t{y} * width + x) * 4];
        p[0] = r, p[1] = gr, p[2] = b, p[3] = 0xff;
      }
  };
  const auto tint = static_cast<std::uint8_t>(shade);
  fill(0, 0, width, height, 0xe8, 0xea, 0xee);
  fill(width / 10, height / 10, width * 9 / 10, height * 9 / 10, 0xfb, 0xfb, 0xfc);
  fill(width / 10, height / 10, width * 9 / 10, height / 10 + height / 18, tint, 0x70, 0xff - tint);
  fill(width / 10, height / 10 + height / 18, width / 10 + width / 6, height * 9 / 10, 0xdd, 0xe1, 0xe8);
  for (std::uint32_t row = 0; row < 6; ++row) {
    const std::uint32_t y = height / 4 + row * height / 12;
    fill(width / 3, y, width * 8 / 10, y + height / 40, 0xc8, 0xcc, 0xd4);
  }
  auto frame = std::move(g).encode();
  return frame ? std::string(frame->webp.begin(), frame->webp.end()) : std::string();
}

inline manifest::Manifest manifest_of(const Guide& guide) {
  manifest::Manifest m;
  m.recording.appVersion = "1.5.1";
  m.recording.startedAt = guide.started_at;
  m.recording.endedAt = guide.started_at + 1000;
  m.recording.end = manifest::End{};
  m.recording.title = guide.title;
  m.recording.displays = {manifest::Display{0, 0, 1440, 900, 1}};
  if (guide.os) m.recording.system = upload::environment::System{.os = *guide.os};
  std::uint64_t seq = 0;
  for (const std::string& title : guide.steps) {
    manifest::Step s;
    s.index = seq;
    s.seq = ++seq;
    s.capturedAt = guide.started_at + seq;
    s.title = title;
    s.frame = manifest::FrameFile{store::frame_name(seq), guide.frame_width, guide.frame_height, 1, {}};
    s.redacted = true;
    s.accessibilityGranted = true;
    m.steps.push_back(std::move(s));
  }
  if (!m.steps.empty())
    for (const std::string& text : guide.texts) m.steps.front().after.push_back({++seq, text, {}, {}, {}, {}});
  m.recording.accounting.captured = m.steps.size();
  return m;
}

// The manifest's bytes with the kept keys.
inline std::string manifest_bytes(const Guide& guide, const manifest::Manifest& m) {
  auto value = base::json::parse(*m.to_bytes(std::nullopt)).value();
  if (guide.collection) value["collection"] = *guide.collection;
  if (guide.translation) value["translation"] = base::json::to_value(*guide.translation);
  return *manifest::print(std::move(value));
}

// Writes the guide folder root/id (0700) with its frames and manifest; the folder.
inline std::filesystem::path file_guide(const std::filesystem::path& root, const Guide& guide,
                                        std::optional<manifest::Manifest> edited = std::nullopt) {
  const manifest::Manifest m = edited ? *edited : manifest_of(guide);
  const std::filesystem::path folder = root / guide.id;
  std::filesystem::create_directories(folder);
  ::chmod(folder.c_str(), 0700);
  for (const manifest::Step& s : m.steps)
    base::test_files::plant(folder / s.frame.file, webp_window(s.frame.pixelWidth, s.frame.pixelHeight,
                                                               static_cast<std::uint8_t>(0x40 + s.seq)));
  base::test_files::plant(folder / store::kManifestName, manifest_bytes(guide, m));
  return folder;
}

}  // namespace recorder_core::session::testing
