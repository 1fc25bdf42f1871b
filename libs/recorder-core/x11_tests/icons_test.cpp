// Picking and drawing an app's icon from its windows' _NET_WM_ICON value, and an installed
// app's from its desktop entry's Icon in the icon theme.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <fstream>

#include "recorder_core/capture/never.hpp"
#include "recorder_core/capture/never/platform/apps.hpp"
#include "recorder_core/capture/thumbnail/platform/linux_x11.hpp"
#include "x11_desktop.hpp"

namespace recorder_core::capture::thumbnail::platform::x11 {
namespace {

void add_icon(std::vector<std::uint32_t>& value, std::uint32_t side, std::uint32_t argb) {
  value.push_back(side);
  value.push_back(side);
  value.insert(value.end(), std::size_t(side) * side, argb);
}

TEST(X11Icons, TheBestSizeIsDrawnPremultipliedAtSixtyFour) {
  struct Case {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> icons;  // side, colour
    std::array<std::uint8_t, 4> rgba;
  };
  const std::vector<Case> cases = {
      {{{2, 0xffff0000}}, {255, 0, 0, 255}},
      {{{1, 0x80ffffff}}, {128, 128, 128, 128}},
      {{{16, 0xff00ff00}, {64, 0xff0000ff}, {128, 0xffff0000}}, {0, 0, 255, 255}},   // exactly 64
      {{{128, 0xffff0000}, {96, 0xff0000ff}, {16, 0xff00ff00}}, {0, 0, 255, 255}},   // the smallest above
      {{{32, 0xff00ff00}, {48, 0xff0000ff}}, {0, 0, 255, 255}},                      // the largest below
  };
  for (const Case& c : cases) {
    std::vector<std::uint32_t> value;
    for (auto [side, colour] : c.icons) add_icon(value, side, colour);
    auto drawing = drawing_of(value);
    ASSERT_TRUE(drawing);
    ASSERT_EQ(drawing->size(), kIconBytes);
    for (std::size_t at : {std::size_t{0}, kIconBytes / 2 + 32 * 4, kIconBytes - 4})
      EXPECT_EQ((std::array<std::uint8_t, 4>{(*drawing)[at], (*drawing)[at + 1], (*drawing)[at + 2],
                                             (*drawing)[at + 3]}),
                c.rgba);
  }
}

TEST(X11Icons, AValueWithoutAWholeIconHasNone) {
  EXPECT_FALSE(drawing_of({}));
  EXPECT_FALSE(drawing_of(std::vector<std::uint32_t>{10, 10, 1, 2, 3}));
  EXPECT_FALSE(drawing_of(std::vector<std::uint32_t>{0, 5}));
}

// A square PNG of one colour at `file`.
void write_png(const std::filesystem::path& file, int side, std::array<std::uint8_t, 4> rgba) {
  std::filesystem::create_directories(file.parent_path());
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, side, side);
  gdk_pixbuf_fill(pixbuf, std::uint32_t(rgba[0]) << 24 | std::uint32_t(rgba[1]) << 16 | std::uint32_t(rgba[2]) << 8 | rgba[3]);
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf, file.c_str(), "png", nullptr, nullptr));
  g_object_unref(pixbuf);
}

std::filesystem::path write_entry(const std::string& id, const std::string& icon_line) {
  auto file = x11_testing::scratch_data_dir() / "applications" / (id + ".desktop");
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=false\n" << icon_line;
  return file;
}

using X11InstalledIcons = x11_testing::X11Test;

TEST_F(X11InstalledIcons, TheEntrysIconIsFoundInTheThemeOrAtItsPath) {
  const auto share = x11_testing::scratch_data_dir();
  write_png(share / "icons" / "hicolor" / "48x48" / "apps" / "orlumo-half-red.png", 48, {255, 0, 0, 128});
  // A nearer size wins over a farther one.
  write_png(share / "icons" / "hicolor" / "16x16" / "apps" / "orlumo-blue.png", 16, {0, 255, 0, 255});
  write_png(share / "icons" / "hicolor" / "128x128" / "apps" / "orlumo-blue.png", 128, {0, 0, 255, 255});
  write_png(share / "pixmaps" / "orlumo-old.png", 32, {0, 255, 0, 255});
  write_png(share / "elsewhere" / "orlumo-file.png", 64, {255, 255, 255, 255});
  {
    std::filesystem::create_directories(share / "icons" / "hicolor" / "scalable" / "apps");
    std::ofstream(share / "icons" / "hicolor" / "scalable" / "apps" / "orlumo-vector.svg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)"
           R"(<rect width="10" height="10" fill="#00ff00"/></svg>)";
  }
  struct Case {
    const char* id;
    std::string icon_line;
    std::optional<std::array<std::uint8_t, 4>> rgba;  // premultiplied
  };
  const std::vector<Case> cases = {
      {"orlumo-themed", "Icon=orlumo-half-red\n", std::array<std::uint8_t, 4>{128, 0, 0, 128}},
      {"orlumo-themed-ending", "Icon=orlumo-half-red.png\n", std::array<std::uint8_t, 4>{128, 0, 0, 128}},
      {"orlumo-sizes", "Icon=orlumo-blue\n", std::array<std::uint8_t, 4>{0, 0, 255, 255}},
      {"orlumo-pixmaps", "Icon=orlumo-old\n", std::array<std::uint8_t, 4>{0, 255, 0, 255}},
      {"orlumo-vector", "Icon=orlumo-vector\n", std::array<std::uint8_t, 4>{0, 255, 0, 255}},
      {"orlumo-path", "Icon=" + (share / "elsewhere" / "orlumo-file.png").string() + "\n",
       std::array<std::uint8_t, 4>{255, 255, 255, 255}},
      {"orlumo-unknown", "Icon=orlumo-nowhere\n", std::nullopt},
      {"orlumo-climbs", "Icon=../../elsewhere/orlumo-file\n", std::nullopt},
      {"orlumo-no-icon", "", std::nullopt},
  };
  auto icons = make_icons(connection);
  for (const Case& c : cases) {
    auto drawing = icons->icon_at(write_entry(c.id, c.icon_line).string());
    ASSERT_EQ(drawing.has_value(), c.rgba.has_value()) << c.id;
    if (!drawing) continue;
    ASSERT_EQ(drawing->size(), kIconBytes) << c.id;
    for (std::size_t at : {std::size_t{0}, kIconBytes / 2 + 32 * 4, kIconBytes - 4})
      EXPECT_EQ((std::array<std::uint8_t, 4>{(*drawing)[at], (*drawing)[at + 1], (*drawing)[at + 2],
                                             (*drawing)[at + 3]}),
                *c.rgba)
          << c.id;
  }
  EXPECT_FALSE(icons->icon_at((share / "applications" / "orlumo-missing.desktop").string()));
  EXPECT_FALSE(icons->icon_at((share / "elsewhere" / "orlumo-file.png").string()));
}

TEST_F(X11InstalledIcons, AnInstalledAppIsFoundReadAndDrawnByItsDesktopEntry) {
  const auto share = x11_testing::scratch_data_dir();
  write_png(share / "icons" / "hicolor" / "64x64" / "apps" / "orlumo-installed.png", 64, {0, 0, 255, 255});
  auto apps = never::platform::host_apps();
  const auto place = apps->installed_at("orlumo-installed");
  ASSERT_EQ(place, (share / "applications" / "orlumo-installed.desktop").string());
  EXPECT_FALSE(apps->installed_at("orlumo-not-installed"));
  EXPECT_FALSE(apps->installed_at("../applications/orlumo-installed"));

  const never::Readers readers{
      .info_at = [&](std::string_view p) { return apps->info_at(p); },
      .shown_as = [&](std::string_view p) { return apps->shown_as(p); },
  };
  EXPECT_EQ(never::app_at(*place, readers),
            (preferences::NeverApp{"orlumo-installed", "Orlumo Installed", true}));
  EXPECT_FALSE(apps->info_at((share / "icons" / "hicolor" / "64x64" / "apps" / "orlumo-installed.png").string()));

  auto drawing = make_icons(connection)->icon_at(*place);
  ASSERT_TRUE(drawing);
  EXPECT_EQ((std::array<std::uint8_t, 4>{(*drawing)[0], (*drawing)[1], (*drawing)[2], (*drawing)[3]}),
            (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
}

}  // namespace
}  // namespace recorder_core::capture::thumbnail::platform::x11
