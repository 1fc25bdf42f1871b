// Icons from _NET_WM_ICON, or from a desktop entry's Icon in the icon theme: premultiplied,
// then scaled to 64 × 64 with pixman.
#include "recorder_core/capture/thumbnail/platform/linux_x11.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gdesktopappinfo.h>
#include <pixman.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "recorder_core/capture/windows/platform/linux_x11.hpp"

namespace recorder_core::capture::thumbnail::platform::x11 {

namespace {

using windows::platform::x11::Connection;

std::uint32_t premultiplied(std::uint32_t argb) {
  const std::uint32_t a = argb >> 24;
  auto scaled = [&](int shift) { return ((((argb >> shift) & 0xff) * a + 127) / 255) << shift; };
  return (a << 24) | scaled(16) | scaled(8) | scaled(0);
}

// The file of a themed icon: the fallback theme every app installs into, in the user's data
// folder and then the system's, nearest 64 first (larger before smaller, so it shrinks), then
// the old pixmaps folder.
std::optional<std::string> themed_file(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name.starts_with('.')) return std::nullopt;
  static constexpr const char* kSizes[] = {"64x64",  "96x96", "128x128", "256x256", "512x512", "scalable",
                                           "48x48",  "32x32", "24x24",   "22x22",   "16x16"};
  static constexpr const char* kEndings[] = {".png", ".svg"};
  std::vector<std::filesystem::path> roots{g_get_user_data_dir()};
  for (const char* const* dir = g_get_system_data_dirs(); *dir; ++dir) roots.emplace_back(*dir);
  std::error_code ec;
  for (const auto& root : roots)
    for (const char* size : kSizes)
      for (const char* ending : kEndings) {
        auto file = root / "icons" / "hicolor" / size / "apps" / (name + ending);
        if (std::filesystem::is_regular_file(file, ec)) return file.string();
      }
  for (const auto& root : roots)
    for (const char* ending : {".png", ".svg", ".xpm"}) {
      auto file = root / "pixmaps" / (name + ending);
      if (std::filesystem::is_regular_file(file, ec)) return file.string();
    }
  return std::nullopt;
}

// The picture in the file, drawn at 64 × 64 (vector ones drawn at that size).
std::optional<Drawing> drawing_of_file(const std::string& file) {
  GdkPixbuf* loaded = gdk_pixbuf_new_from_file_at_size(file.c_str(), int(kIconSide), int(kIconSide), nullptr);
  if (!loaded) return std::nullopt;
  GdkPixbuf* pixbuf = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
  g_object_unref(loaded);
  if (!pixbuf) return std::nullopt;
  const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  // As a _NET_WM_ICON value of one size, so that both sources share one drawing.
  std::vector<std::uint32_t> value{std::uint32_t(width), std::uint32_t(height)};
  value.reserve(2 + std::size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const guchar* p = pixels + std::ptrdiff_t(y) * stride + x * 4;
      value.push_back(std::uint32_t(p[3]) << 24 | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
    }
  g_object_unref(pixbuf);
  return drawing_of(value);
}

class X11Icons final : public IconSystem {
 public:
  explicit X11Icons(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

  // The icon an installed app's desktop entry names: a file, or a name in the icon theme.
  std::optional<Drawing> icon_at(std::string_view path) override {
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(std::string(path).c_str());
    if (!info) return std::nullopt;
    std::vector<std::string> files;
    if (GIcon* icon = g_app_info_get_icon(G_APP_INFO(info))) {
      if (G_IS_FILE_ICON(icon)) {
        if (char* file = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon)))) {
          files.emplace_back(file);
          g_free(file);
        }
      } else if (G_IS_THEMED_ICON(icon)) {
        for (const char* const* name = g_themed_icon_get_names(G_THEMED_ICON(icon)); name && *name; ++name)
          if (auto file = themed_file(*name)) files.push_back(std::move(*file));
      }
    }
    g_object_unref(info);
    for (const auto& file : files)
      if (auto drawing = drawing_of_file(file)) return drawing;
    return std::nullopt;
  }

  std::optional<Drawing> icon_of(std::int32_t pid) override {
    auto listed = connection_->on_screen();
    if (!listed || pid <= 0) return std::nullopt;
    xcb_connection_t* c = connection_->xcb();
    for (const auto& w : *listed) {
      if (w.pid != pid) continue;
      auto* reply = xcb_get_property_reply(
          c, xcb_get_property(c, 0, w.number, connection_->atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 0, 1 << 22),
          nullptr);
      std::optional<Drawing> drawing;
      if (reply && reply->format == 32) {
        const auto* words = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        drawing = drawing_of({words, std::size_t(xcb_get_property_value_length(reply)) / 4});
      }
      std::free(reply);
      if (drawing) return drawing;
    }
    return std::nullopt;
  }

 private:
  std::shared_ptr<Connection> connection_;
};

}  // namespace

std::optional<Drawing> drawing_of(std::span<const std::uint32_t> icons) {
  std::span<const std::uint32_t> best;
  std::uint32_t best_width = 0, best_height = 0;
  for (std::size_t at = 0; at + 2 <= icons.size();) {
    const std::uint32_t width = icons[at], height = icons[at + 1];
    const std::size_t count = std::size_t(width) * height;
    if (width == 0 || height == 0 || width > 4096 || height > 4096 || count > icons.size() - at - 2) break;
    const bool better = best.empty() || (width >= kIconSide && (best_width < kIconSide || width < best_width)) ||
                        (best_width < kIconSide && width > best_width);
    if (better) {
      best = icons.subspan(at + 2, count);
      best_width = width;
      best_height = height;
    }
    at += 2 + count;
  }
  if (best.empty()) return std::nullopt;
  std::vector<std::uint32_t> source(best.size());
  for (std::size_t i = 0; i < best.size(); ++i) source[i] = premultiplied(best[i]);
  std::vector<std::uint32_t> scaled(std::size_t{kIconSide} * kIconSide, 0);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, int(best_width), int(best_height), source.data(),
                                                 int(best_width * 4));
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, int(kIconSide), int(kIconSide), scaled.data(),
                                                 int(kIconSide * 4));
  if (!src || !dst) {
    if (src) pixman_image_unref(src);
    if (dst) pixman_image_unref(dst);
    return std::nullopt;
  }
  pixman_transform_t t;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(double(best_width) / kIconSide),
                              pixman_double_to_fixed(double(best_height) / kIconSide));
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, PIXMAN_FILTER_GOOD, nullptr, 0);
  // The edges keep their colour instead of fading into nothing beyond them.
  pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
  pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, int(kIconSide), int(kIconSide));
  pixman_image_unref(src);
  pixman_image_unref(dst);
  // ARGB words to red, green, blue, alpha bytes.
  Drawing out(kIconBytes);
  for (std::size_t i = 0; i < scaled.size(); ++i) {
    const std::uint32_t p = scaled[i];
    out[i * 4 + 0] = std::uint8_t(p >> 16);
    out[i * 4 + 1] = std::uint8_t(p >> 8);
    out[i * 4 + 2] = std::uint8_t(p);
    out[i * 4 + 3] = std::uint8_t(p >> 24);
  }
  return out;
}

std::shared_ptr<IconSystem> make_icons(std::shared_ptr<Connection> connection) {
  return std::make_shared<X11Icons>(std::move(connection));
}

}  // namespace recorder_core::capture::thumbnail::platform::x11
