#include "recorder_core/capture/resolution.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <filesystem>

#include "base/files.hpp"
#include "base/ids.hpp"
#include "recorder_core/preferences/preferences.hpp"
#include "shell/platform/headless.hpp"

namespace recorder_core::capture::resolution {
namespace {

// A 4 × 4 picture whose every channel of a 2 × 2 block holds the block's four values.
std::vector<std::uint8_t> blocks(const std::array<std::array<std::uint8_t, 4>, 4>& values) {
  std::vector<std::uint8_t> out(4 * 4 * 4);
  for (std::size_t y = 0; y < 4; ++y)
    for (std::size_t x = 0; x < 4; ++x) {
      const std::uint8_t v = values[(y / 2) * 2 + x / 2][(y % 2) * 2 + x % 2];
      for (std::size_t c = 0; c < 4; ++c) out[(y * 4 + x) * 4 + c] = v;
    }
  return out;
}

TEST(Shrink, HalvingAveragesEachBlockRoundingHalvesUp) {
  // Blocks: 1,1,2,2 (a mean of 1.5); 1,1,1,2 (1.25); 0,0,0,1 (0.25); 255 four times.
  auto got = shrunk(blocks({{{1, 1, 2, 2}, {1, 1, 1, 2}, {0, 0, 0, 1}, {255, 255, 255, 255}}}), 4, 4, 2, 2);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, (std::vector<std::uint8_t>{2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0, 255, 255, 255, 255}));
}

TEST(Shrink, SharesOfAFractionalScaleCountBorderPixelsByTheirPart) {
  const auto got = shares(1.5, 2, 3);
  ASSERT_EQ(got.size(), 2u);
  ASSERT_EQ(got[0].size(), 2u);
  ASSERT_EQ(got[1].size(), 2u);
  const std::vector<std::pair<std::size_t, double>> want[2] = {{{0, 1 / 1.5}, {1, 0.5 / 1.5}},
                                                               {{1, 0.5 / 1.5}, {2, 1 / 1.5}}};
  for (std::size_t i = 0; i < 2; ++i)
    for (std::size_t k = 0; k < 2; ++k) {
      EXPECT_EQ(got[i][k].source, want[i][k].first) << i << "," << k;
      EXPECT_FLOAT_EQ(got[i][k].weight, float(want[i][k].second)) << i << "," << k;
    }
  // An integer scale takes whole pixels; a scale past the source stops at its end.
  EXPECT_EQ(shares(2, 2, 4),
            (std::vector<std::vector<Share>>{{{0, 0.5f}, {1, 0.5f}}, {{2, 0.5f}, {3, 0.5f}}}));
  EXPECT_EQ(shares(2, 2, 3), (std::vector<std::vector<Share>>{{{0, 0.5f}, {1, 0.5f}}, {{2, 0.5f}}}));
}

TEST(Shrink, ThreeToTwoWeighsEachChannelByArea) {
  // One row of three pixels, each channel 0, 90, 180: column 0 is (0 + 90/2) / 1.5 = 30, column
  // 1 is (90/2 + 180) / 1.5 = 150; three rows alike.
  std::vector<std::uint8_t> pixels;
  for (int row = 0; row < 3; ++row)
    for (std::uint8_t v : {0, 90, 180})
      for (int c = 0; c < 4; ++c) pixels.push_back(v);
  auto got = shrunk(pixels, 3, 3, 2, 2);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, (std::vector<std::uint8_t>{30, 30, 30, 30, 150, 150, 150, 150, 30, 30, 30, 30, 150, 150,
                                             150, 150}));
}

TEST(Shrink, TheSameSizeGivesThePixelsBack) {
  std::vector<std::uint8_t> pixels(5 * 3 * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t(i * 37);
  EXPECT_EQ(shrunk(pixels, 5, 3, 5, 3), pixels);
}

TEST(Shrink, PixelsShortOfTheSourceSizeGiveNoneAndNoDestinationGivesNothing) {
  const std::vector<std::uint8_t> pixels(4 * 4 * 4, 7);
  const std::vector<std::uint8_t> one_short(pixels.begin(), pixels.end() - 1);
  struct Case {
    const char* what;
    const std::vector<std::uint8_t>* pixels;
    std::uint32_t sw, sh, dw, dh;
    std::optional<std::vector<std::uint8_t>> got;
  };
  const std::vector<Case> cases = {
      {"one byte short, halving", &one_short, 4, 4, 2, 2, std::nullopt},
      {"one byte short, by area", &one_short, 4, 4, 3, 3, std::nullopt},
      {"a source of no width", &pixels, 0, 4, 2, 2, std::nullopt},
      {"a source of no height", &pixels, 4, 0, 2, 2, std::nullopt},
      {"a source larger than the pixels", &pixels, 65536, 65536, 2, 2, std::nullopt},
      {"no destination width", &pixels, 4, 4, 0, 2, std::vector<std::uint8_t>{}},
      {"no destination height, short pixels", &one_short, 4, 4, 2, 0, std::vector<std::uint8_t>{}},
  };
  for (const Case& c : cases) EXPECT_EQ(shrunk(*c.pixels, c.sw, c.sh, c.dw, c.dh), c.got) << c.what;
}

// The headless shell with a fresh data folder, the preferences held by nobody.
struct Saving {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("quality-" + base::ids::random_id());
  std::optional<shell::App> app;
  explicit Saving(bool data_folder) {
    preferences::reset_for_tests();
    shell::platform::Headless::Options o;
    if (data_folder) o.data_dir = dir;
    auto headless = shell::platform::Headless::make(o);
    app = *shell::Builder().build(shell::Context{}, headless);
  }
  ~Saving() {
    preferences::reset_for_tests();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

TEST(FullResolution, TheSwitchIsSavedBeforeItIsHeld) {
  {
    Saving s(true);
    EXPECT_FALSE(full_resolution());
    EXPECT_EQ(set_full_resolution(*s.app, true), true);
    EXPECT_TRUE(full_resolution());
    EXPECT_TRUE(preferences::read(*preferences::file(*s.app)).fullResolution);
    EXPECT_EQ(set_full_resolution(*s.app, false), false);
    EXPECT_FALSE(full_resolution());
  }
  {
    Saving s(true);
    ASSERT_EQ(set_full_resolution(*s.app, true), true);
    base::files::HookedFs failing(
        [](base::files::Op op, std::string_view) { return op == base::files::Op::rename ? EIO : 0; });
    auto scoped = base::files::fs_seam().scoped(failing);
    EXPECT_EQ(set_full_resolution(*s.app, false), std::unexpected(Refused::notWritten));
    EXPECT_TRUE(full_resolution());
  }
  {
    Saving s(false);  // nowhere to write
    EXPECT_EQ(set_full_resolution(*s.app, true), std::unexpected(Refused::notWritten));
    EXPECT_FALSE(full_resolution());
  }
  // Only a start copies the switch into force.
  EXPECT_FALSE(IN_FORCE.load());
}

}  // namespace
}  // namespace recorder_core::capture::resolution
